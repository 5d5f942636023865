// The event log: adding lines that reach the file, opening a log of 100 full files, finding a line
// by time among a million. Each beside a baseline doing the bare file work (write(2) of the same
// lines, reading the same files whole), so the figures compare within one run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "core/DateTime.h"
#include "project/EventLog.h"

namespace qvs {
namespace {

const TDateTime kStart = EncodeDateTime(2026, 11, 2, 8, 0, 0);
const char* const kReading = "25.123;Reference ID,P12345";

// AddEntry as the reference recorder uses it: each line appended to the file before it returns
// (no disk sync per line), rotation every 10000 lines included.
void BM_AddEntry(benchmark::State& state) {
  TBenchFolder folder;
  TEventLogOptions options;
  double now = kStart;
  options.Clock = [&] { return now += kOneMillisecond; };
  auto log = TEventLogFile::OpenEventLog(folder.Path, kSampleLogPrefix, kEventLogMaxLines, false, options);
  for (auto _ : state) log->AddEntry('R', kReading);
  state.SetItemsProcessed(state.iterations());
  log->CloseEventLog();
}
BENCHMARK(BM_AddEntry)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Baseline: the same lines written with one write(2) each to an O_APPEND file.
void BM_AppendWriteBaseline(benchmark::State& state) {
  TBenchFolder folder;
  const int fd = ::open((folder.Path + "baseline.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  double now = kStart;
  for (auto _ : state) {
    const std::string line = TEventLogFile::FormatLine(now += kOneMillisecond, 'R', kReading) + "\r\n";
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendWriteBaseline)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A log of 100 full files (1,000,000 lines), written once for the benchmarks below.
struct TBigLog {
  TBigLog() {
    double t = kStart;
    for (int f = 0; f < 100; ++f) {
      char name[64];
      std::snprintf(name, sizeof name, "%s2611%02d%02d0000.log", std::string(kEventLogPrefix).c_str(), 2 + f / 24,
                    f % 24);
      std::string text;
      text.reserve(10000 * 48);
      for (int i = 0; i < kEventLogMaxLines; ++i) {
        text += TEventLogFile::FormatLine(t, 'R', kReading);
        text += "\r\n";
        t += kOneSecond;
      }
      std::ofstream(Folder.Path + name, std::ios::binary) << text;
      Files.push_back(Folder.Path + name);
    }
    Last = t;
  }
  TBenchFolder Folder;
  std::vector<std::string> Files;
  TDateTime Last = 0;
};

TBigLog& BigLog() {
  static TBigLog log;
  return log;
}

void BM_OpenEventLog100Files(benchmark::State& state) {
  TBigLog& big = BigLog();
  for (auto _ : state) {
    auto log = TEventLogFile::OpenEventLog(big.Folder.Path, kEventLogPrefix);
    if (log->LineCount() != 100 * kEventLogMaxLines) std::abort();
    benchmark::DoNotOptimize(log.get());
  }
}
BENCHMARK(BM_OpenEventLog100Files)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Baseline: reading the same 100 files whole, as cat does.
void BM_ReadFilesBaseline(benchmark::State& state) {
  TBigLog& big = BigLog();
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    std::size_t total = 0;
    for (const std::string& path : big.Files) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<std::size_t>(n);
      ::close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadFilesBaseline)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_FindLineByTime1MillionLines(benchmark::State& state) {
  TBigLog& big = BigLog();
  auto log = TEventLogFile::OpenEventLog(big.Folder.Path, kEventLogPrefix);
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> when(kStart, big.Last);
  std::vector<double> times(4096);
  for (double& t : times) t = when(random);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(log->FindLineByTime(times[i++ & 4095]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindLineByTime1MillionLines)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qvs

BENCHMARK_MAIN();
