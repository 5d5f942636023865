// Reading an access file of 1000 users: the whole read (file, Base64, key derivation, decryption,
// comma text) against reading the file's lines alone, and the cost of one record on one core.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "access/AccessControl.h"
#include "access/AccessFiles.h"
#include "access/UserRecord.h"

namespace qvs {
namespace {

struct TBenchFile {
  explicit TBenchFile(int users) {
    std::string base = std::filesystem::temp_directory_path().string() + "/qvs-bench-acf-XXXXXX";
    if (!::mkdtemp(base.data())) std::abort();
    Folder = base + "/";
    Path = Folder + "Master.acf";
    for (int i = 0; i < users; ++i)
      Lines.push_back(EncodeUserRecord({"Operator number " + std::to_string(i), "user" + std::to_string(i),
                                        "pass" + std::to_string(i) + "!!", 1 + i % 3}));
    if (!WriteAccessFileLines(Path, Lines).empty()) std::abort();
  }
  ~TBenchFile() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  std::string Folder, Path;
  std::vector<std::string> Lines;
};

const TBenchFile& File1000() {
  static const TBenchFile file(1000);
  return file;
}

// The lines alone: what the reader costs without any decoding (the baseline).
void BM_AccessFileLinesOnly(benchmark::State& state) {
  const auto& f = File1000();
  for (auto _ : state) {
    const TAccessFileLines lines = ReadAccessFileLines(f.Path);
    benchmark::DoNotOptimize(lines.Lines.data());
  }
}
BENCHMARK(BM_AccessFileLinesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// ReadUsers as the program runs it (the records are shared out over the machine's cores).
void BM_ReadUsers1000(benchmark::State& state) {
  const auto& f = File1000();
  TAccessControl access;
  access.SetMasterFile(f.Path);
  for (auto _ : state) {
    if (!access.ReadUsers() || access.Users().Count() != 1001) state.SkipWithError("not read");
  }
  state.counters["per_record_us"] =
      benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                         benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_ReadUsers1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One record on one core: the key derivation dominates.
void BM_DecodeOneRecord(benchmark::State& state) {
  const auto& f = File1000();
  std::size_t i = 0;
  for (auto _ : state) {
    const TDecodedUserRecord d = DecodeUserRecord(f.Lines[i++ % f.Lines.size()]);
    if (d.Outcome != TRecordDecodeOutcome::OK) state.SkipWithError("not decoded");
  }
}
BENCHMARK(BM_DecodeOneRecord)->Unit(benchmark::kMicrosecond);

void BM_EncodeOneRecord(benchmark::State& state) {
  const TUserRecord r{"Operator number 1", "user1", "pass1!!", 1};
  for (auto _ : state) benchmark::DoNotOptimize(EncodeUserRecord(r));
}
BENCHMARK(BM_EncodeOneRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qvs

BENCHMARK_MAIN();
