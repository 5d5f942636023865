// The steps of a processing run over a project's worth of loggers, each on its own, so that every
// figure of a whole run can be followed: the file status refresh, the run itself after a refresh,
// the statistics of one 32768-sample window, the per-logger statistics, the pooled statistics and
// the error series. The project: 200 simulated temperature and humidity loggers of 32768 samples
// with calibration correction and constant references, written once into a temporary folder.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/FileStatus.h"
#include "core/Processing.h"
#include "core/SilentConsole.h"
#include "core/Statistics.h"
#include "demo/SimulatedProject.h"
#include "project/Project.h"
#include "services/StandardRunServices.h"

namespace qvs {
namespace {

constexpr int kLoggers = 200;
constexpr int kSamples = 32768;

struct TProjectOnDisk {
  std::filesystem::path Folder;
  std::string ProjectFile;

  TProjectOnDisk() {
    std::string base = std::filesystem::temp_directory_path().string() + "/qvs-bench-XXXXXX";
    if (!mkdtemp(base.data())) std::abort();
    Folder = base;
    TSimulatedProjectShape shape;
    shape.Loggers = kLoggers;
    shape.Samples = kSamples;
    ProjectFile = WriteSimulatedProject(Folder.string(), shape).ProjectFile;
  }
  ~TProjectOnDisk() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
};

TProjectOnDisk& ProjectOnDisk() {
  static TProjectOnDisk p;
  return p;
}

// A context with the project loaded, its services wired and no report.
struct TLoadedProject {
  TSilentConsole Console;
  TQVSContext Ctx{Console};
  TStandardRunServices Services;
  TProjectState State;

  TLoadedProject() {
    Ctx.Services = &Services;
    if (!LoadProject(Ctx, State, ProjectOnDisk().ProjectFile)) std::abort();
  }
};

void SampleCounters(benchmark::State& state, double samplesPerIteration) {
  state.counters["samples/s"] = benchmark::Counter(samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate);
}

// The file list's checks of every file of a newly opened project, up to "loaded".
void BM_StatusRefresh(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto project = std::make_unique<TLoadedProject>();
    state.ResumeTiming();
    RefreshDataFileStatus(project->Ctx);
    state.PauseTiming();
    if (project->Ctx.DataFileList.CountTemperature() != kLoggers) state.SkipWithError("files did not load");
    project.reset();
    state.ResumeTiming();
  }
  SampleCounters(state, 2.0 * kLoggers * kSamples);
}
BENCHMARK(BM_StatusRefresh)->Unit(benchmark::kMillisecond)->Iterations(5);

// A whole run after the refresh (as qvs-cli run makes it), without a report.
void BM_RunAfterRefresh(benchmark::State& state) {
  TLoadedProject project;
  RefreshDataFileStatus(project.Ctx);
  for (auto _ : state) {
    DoProcessData(project.Ctx);
    if (project.Ctx.Halted) state.SkipWithError("the run stopped");
  }
  SampleCounters(state, 2.0 * kLoggers * kSamples);
}
BENCHMARK(BM_RunAfterRefresh)->Unit(benchmark::kMillisecond)->Iterations(5);

// Series in memory, for the statistics steps: the loggers' two series as the run leaves them.
void FillSeries(TQVSContext& ctx, int loggers, int samples) {
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  for (int i = 0; i < loggers; ++i) {
    auto e = std::make_unique<TQVSDataSet>();
    for (TSampleRecord* s : {&e->TemperatureSeries, &e->HumiditySeries}) {
      s->StartTime = 46000.0 + (i % 30) * 2.0 / 86400.0;
      s->SamplePeriod = 60.0 / 86400.0;
      s->Values.resize(static_cast<std::size_t>(samples));
      for (float& v : s->Values.Mutable()) v = (s == &e->TemperatureSeries ? 25.0f : 50.0f) + noise(rng);
    }
    ctx.DataFileList.AddEntry("/bench/logger" + std::to_string(i) + ".kv", std::move(e));
  }
  ctx.Options.ReportKind = rkTemperatureAndHumidity;
  ComputeRunExtents(ctx);
  ComputeSummaryWindows(ctx);
}

void BM_WindowStatistics32768(benchmark::State& state) {
  TSampleRecord s;
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(25.0f, 0.05f);
  for (int i = 0; i < kSamples; ++i) s.Add(noise(rng));
  s.SetStatisticsLimits(24.9, 25.1);
  for (auto _ : state) {
    WindowStatistics(s, 1, kSamples);
    benchmark::DoNotOptimize(s.Statistics().WindowedMean);
  }
  SampleCounters(state, kSamples);
}
BENCHMARK(BM_WindowStatistics32768)->Unit(benchmark::kMicrosecond);

void BM_LoggerStatistics(benchmark::State& state) {
  TSilentConsole console;
  TQVSContext ctx{console};
  FillSeries(ctx, kLoggers, kSamples);
  for (auto _ : state) benchmark::DoNotOptimize(ComputeLoggerStatistics(ctx));
  if (ctx.DataFileList.Entry(0).TemperatureSeries.Statistics().Count < kSamples - 1) state.SkipWithError("empty windows");
  SampleCounters(state, 2.0 * kLoggers * kSamples);
}
BENCHMARK(BM_LoggerStatistics)->Unit(benchmark::kMillisecond);

void BM_PooledStatistics(benchmark::State& state) {
  TSilentConsole console;
  TQVSContext ctx{console};
  FillSeries(ctx, kLoggers, kSamples);
  if (!ComputeLoggerStatistics(ctx) || ctx.DataFileList.Entry(0).TemperatureSeries.Statistics().Count < kSamples - 1)
    state.SkipWithError("no logger statistics");
  for (auto _ : state) {
    ComputePooledStatistics(ctx);
    benchmark::DoNotOptimize(ctx.Results.Temperature.Pooled.Statistics().Mean);
  }
  SampleCounters(state, 2.0 * kLoggers * kSamples);
}
BENCHMARK(BM_PooledStatistics)->Unit(benchmark::kMillisecond);

void BM_ErrorSeries(benchmark::State& state) {
  TSilentConsole console;
  TQVSContext ctx{console};
  FillSeries(ctx, kLoggers, kSamples);
  BuildCrossLoggerSeries(ctx);
  ctx.Options.TemperatureReference.Source = rdsConstant;
  ctx.Options.HumidityReference.Source = rdsConstant;
  for (TQuantityResults* q : {&ctx.Results.Temperature, &ctx.Results.Humidity}) {
    TSampleRecord& ref = q->Reference.Series;
    ref.StartTime = q->Extents.EarliestStart;
    ref.SamplePeriod = q->Extents.ShortestPeriod;
    for (int i = 0; i < kSamples + 30; ++i) ref.Add(q == &ctx.Results.Temperature ? 25.0 : 50.0);
  }
  for (auto _ : state) {
    BuildErrorSeries(ctx);
    benchmark::DoNotOptimize(ctx.Results.Temperature.ErrorSeries.Series.Values.data());
  }
  state.counters["steps"] = static_cast<double>(ctx.Results.Temperature.ErrorSeries.Series.Count());
}
BENCHMARK(BM_ErrorSeries)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qvs

BENCHMARK_MAIN();
