// Loading structured data files (.kvx) of 8 channels x 131072 samples, in XML, compact JSON and
// formatted JSON, beside the legacy reader and beside only reading the same files' bytes (the floor
// any reader stands on). Reports MB/s of file and samples/s; all on one thread.
//
//   build/release/bench/bench_structured_load --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datafiles/LegacyReader.h"
#include "datafiles/LoggerSimulator.h"
#include "datafiles/StructuredReader.h"
#include "datafiles/StructuredSimulator.h"
#include "datafiles/StructuredWriter.h"

namespace {

constexpr int kChannels = 8;
constexpr std::size_t kSamples = 131072;

struct TFile {
  std::string Path;
  std::size_t Bytes = 0;
  std::size_t Samples = 0;
};

// The files, written once into a temporary folder that is removed at exit.
struct TFiles {
  std::filesystem::path Folder;
  TFile XML, JSON, JSONFormatted, Legacy;

  TFiles() {
    std::string base = std::filesystem::temp_directory_path().string() + "/qvs-bench-XXXXXX";
    if (!mkdtemp(base.data())) std::abort();
    Folder = base;

    // A temperature and humidity logger whose samples carry noise and calibration correction, so
    // the numbers have the digits real files have; its six further channels log the same kind of
    // values.
    qvs::sim::TLoggerDescription d;
    d.Version = 8;
    d.Logging = qvs::sim::TLogging::TemperatureHumidity;
    d.SampleCount = 32768;
    d.Temperature.NoiseStdDev = 0.05;
    d.Humidity.NoiseStdDev = 0.5;
    d.TemperaturePoints = {{0.0, 0.12}, {20.0, -0.08}, {40.0, 0.05}};
    d.HumidityPoints = {{30.0, 1.2}, {70.0, -0.8}};
    Legacy.Path = (Folder / "legacy.kv").string();
    const auto legacy = qvs::sim::WriteLegacyFile(d, Legacy.Path);
    Legacy.Bytes = legacy.Bytes.size();
    Legacy.Samples = legacy.RawTemperature.size() + legacy.RawHumidity.size();

    qvs::TKV6LoggerDataSet ds = qvs::sim::StructuredDataSet(d);
    for (int k = 0; k < kChannels; ++k) {
      auto& c = ds.Channels[static_cast<std::size_t>(k)];
      const std::vector<double> source = ds.Channels[k % 2].Samples;
      c.LoggedParameter = k % 2 ? qvs::lpHumidity : qvs::lpTemperature;
      c.Samples.resize(kSamples);
      for (std::size_t i = 0; i < kSamples; ++i)
        c.Samples[i] = source[(i * 7 + static_cast<std::size_t>(k)) % source.size()];
    }
    const auto write = [&](qvs::TKV6EncodingFormat encoding, const char* name, TFile& f) {
      qvs::TKVXWriteOptions o;
      o.Encoding = encoding;
      f.Path = (Folder / name).string();
      qvs::WriteKVXFile(ds, o, f.Path);
      f.Bytes = std::filesystem::file_size(f.Path);
      f.Samples = kChannels * kSamples;
    };
    write(qvs::efXML, "logger.xml.kvx", XML);
    write(qvs::efJSON, "logger.json.kvx", JSON);
    write(qvs::efJSONFormatted, "logger.formatted.kvx", JSONFormatted);
  }
  ~TFiles() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
};

TFiles& Files() {
  static TFiles f;
  return f;
}

void Counters(benchmark::State& state, const TFile& f) {
  const auto n = static_cast<double>(state.iterations());
  state.counters["MB/s"] = benchmark::Counter(n * static_cast<double>(f.Bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["samples/s"] = benchmark::Counter(n * static_cast<double>(f.Samples), benchmark::Counter::kIsRate);
  state.counters["file MB"] = static_cast<double>(f.Bytes) / 1e6;
}

// The reader as the loading front calls it: no pass phrase of the user's, no memory images.
void LoadStructured(benchmark::State& state, const TFile& f) {
  qvs::TDataFileReadOptions options;
  options.MemoryImages = false;
  for (auto _ : state) {
    qvs::TKV6LoggerDataSet ds;
    qvs::TKV6ResultCode result = qvs::rcUnknownError;
    std::string message;
    qvs::LoadDataSetFromKVXFile(f.Path, "", false, message, result, ds, "", options);
    if (result != qvs::rcOK || ds.Channels[kChannels - 1].Samples.size() != kSamples) {
      state.SkipWithError(("load failed: " + message).c_str());
      return;
    }
    benchmark::DoNotOptimize(ds.Channels[0].Samples.data());
  }
  Counters(state, f);
}

void BM_LoadXML(benchmark::State& state) { LoadStructured(state, Files().XML); }
void BM_LoadJSON(benchmark::State& state) { LoadStructured(state, Files().JSON); }
void BM_LoadJSONFormatted(benchmark::State& state) { LoadStructured(state, Files().JSONFormatted); }

void BM_LoadLegacy(benchmark::State& state) {
  const TFile& f = Files().Legacy;
  qvs::TDataFileReadOptions options;
  options.MemoryImages = false;
  const qvs::TDateTime now = qvs::NowUniversal();
  for (auto _ : state) {
    qvs::TKV6LoggerDataSet ds;
    qvs::TKV6ResultCode result = qvs::rcUnknownError;
    std::string message;
    qvs::LoadLegacyKVDataFileIntoLoggerDataSet(f.Path, ds, result, message, now, options);
    if (result != qvs::rcOK) {
      state.SkipWithError(("load failed: " + message).c_str());
      return;
    }
    benchmark::DoNotOptimize(ds.Channels[0].Samples.data());
  }
  Counters(state, f);
}

// Only reading the bytes of the XML and the JSON file, as cat would.
void ReadBytes(benchmark::State& state, const TFile& f) {
  std::vector<char> buffer(f.Bytes);
  for (auto _ : state) {
    const int fd = ::open(f.Path.c_str(), O_RDONLY);
    std::size_t got = 0;
    while (fd >= 0 && got < buffer.size()) {
      const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (fd >= 0) ::close(fd);
    if (got != f.Bytes) {
      state.SkipWithError("read failed");
      return;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  Counters(state, f);
}
void BM_ReadBytesXML(benchmark::State& state) { ReadBytes(state, Files().XML); }
void BM_ReadBytesJSON(benchmark::State& state) { ReadBytes(state, Files().JSON); }

BENCHMARK(BM_ReadBytesXML)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadBytesJSON)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadXML)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadJSON)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadJSONFormatted)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadLegacy)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
