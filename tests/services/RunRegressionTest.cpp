// Every number a run prints and every statistics record it leaves, for the demo and two simulated
// projects, against the numbers kept in data/run-regression.txt. The file was written by the run as
// it stood before the run was made fast, so each change to the run's arithmetic is checked here.
//
// Counts, extremes and their indexes, limits, window indexes, time extents, every line of the output
// and of the text report, and the bits of every cross-logger and error series must be identical. The
// sums (Total, Mean, Variance, StandardDeviation, Intercept, Slope, RSquared, WindowedMean) may differ
// in the order of summation, so they are held within 1e-12 relative.
//
// To write the file anew from the current run (only when a change of the numbers is intended):
//   QVS_WRITE_RUN_FIXTURE=1 ctest --preset debug-asan -R RunRegression

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "RecordingConsole.h"
#include "TempFolder.h"
#include "core/FileStatus.h"
#include "core/Processing.h"
#include "demo/DemoProject.h"
#include "demo/SimulatedProject.h"
#include "project/Project.h"
#include "reports/TextReport.h"
#include "services/StandardRunServices.h"

namespace qvs {
namespace {

const std::string kFixture = std::string(QVS_TEST_DATA_DIR) + "/run-regression.txt";
constexpr double kRelativeTolerance = 1e-12;

std::string Number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The dump of one run: "line ..." lines compare as text, "sum NAME FIELD VALUE" lines within the
// tolerance.
class TDump {
 public:
  explicit TDump(std::string folder) : Folder(std::move(folder)) {}

  void Line(const std::string& text) { Out << "line " << Clean(text) << "\n"; }

  void Statistics(const std::string& name, const TStatisticsRecord& s) {
    Out << "line " << name << " Count=" << s.Count << " Maximum=" << Number(s.Maximum)
        << " Minimum=" << Number(s.Minimum) << " Range=" << Number(s.Range) << " MaximumIndex=" << s.MaximumIndex
        << " MinimumIndex=" << s.MinimumIndex << " LowerLimit=" << Number(s.LowerLimit)
        << " UpperLimit=" << Number(s.UpperLimit) << " CountBelow=" << s.CountBelow << " CountAbove=" << s.CountAbove
        << " ErrorText=" << s.ErrorText << "\n";
    const std::pair<const char*, double> sums[] = {
        {"Total", s.Total},         {"Mean", s.Mean},         {"Variance", s.Variance},
        {"StandardDeviation", s.StandardDeviation},           {"Intercept", s.Intercept},
        {"Slope", s.Slope},         {"RSquared", s.RSquared}, {"WindowedMean", s.WindowedMean}};
    for (const auto& [field, value] : sums) Out << "sum " << name << " " << field << " " << Number(value) << "\n";
  }

  // The samples of a series as their bits, folded into one number (FNV-1a), with its time base.
  void Series(const std::string& name, const TSampleRecord& s) {
    std::uint64_t h = 14695981039346656037ull;
    for (float v : s.Values) {
      std::uint32_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      for (int k = 0; k < 4; ++k) {
        h ^= (bits >> (8 * k)) & 0xFF;
        h *= 1099511628211ull;
      }
    }
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, h);
    Out << "line " << name << " Samples=" << s.Count() << " StartTime=" << Number(s.StartTime)
        << " SamplePeriod=" << Number(s.SamplePeriod) << " Bits=" << hash << "\n";
  }

  std::string Text() const { return Out.str(); }

 private:
  // Temporary folders differ from run to run.
  std::string Clean(std::string text) const {
    for (std::size_t at; (at = text.find(Folder)) != std::string::npos;) text.replace(at, Folder.size(), "<folder>");
    return text;
  }

  std::string Folder;
  std::ostringstream Out;
};

std::string Quantity(bool temperature) { return temperature ? "T" : "H"; }

// Loads the project, refreshes the file list, runs it with the text report and dumps everything.
std::string RunAndDump(const std::string& folder, const std::string& projectFile) {
  test::TRecordingConsole console;
  const TDateTime now = EncodeDateTime(2026, 12, 1, 9, 30, 0);
  TQVSContext ctx(console, TFormatSettings::Invariant(), [now] { return now; });
  TStandardRunServices services;
  ctx.Services = &services;
  std::string report;
  services.ReportWriter = [&](TQVSContext& c) { report = TextSummaryReport(c, {"Regression", "", "tester", now}); };
  TProjectState state;
  TDump dump(folder);
  if (!LoadProject(ctx, state, projectFile)) return "project did not load: " + state.LastError;

  RefreshDataFileStatus(ctx);
  TDataFileList& list = ctx.DataFileList;
  for (int i = 0; i < list.Count(); ++i) {
    const TQVSDataSet& e = list.Entry(i);
    const std::string name = "entry" + std::to_string(i);
    dump.Line(name + " " + list.Path(i) + " status=" + FileStatusText(e.FileStatus));
    dump.Series(name + ".T", e.TemperatureSeries);
    dump.Series(name + ".H", e.HumiditySeries);
    dump.Statistics(name + ".T.whole", e.TemperatureSeries.Statistics());
    dump.Statistics(name + ".H.whole", e.HumiditySeries.Statistics());
  }

  DoProcessData(ctx);
  for (const std::string& l : console.Output) dump.Line("output " + l);
  for (const test::TRecordedBox& b : console.Boxes) dump.Line("box " + std::to_string(b.HelpContext) + " " + b.Text);
  dump.Line("status " + console.Status());

  for (int i = 0; i < list.Count(); ++i) {
    const TQVSDataSet& e = list.Entry(i);
    const std::string name = "entry" + std::to_string(i);
    dump.Line(name + " T window " + std::to_string(e.TemperatureFirst) + ".." + std::to_string(e.TemperatureLast) +
              " H window " + std::to_string(e.HumidityFirst) + ".." + std::to_string(e.HumidityLast));
    dump.Statistics(name + ".T", e.TemperatureSeries.Statistics());
    dump.Statistics(name + ".H", e.HumiditySeries.Statistics());
  }
  for (bool temperature : {true, false}) {
    const TQuantityResults& q = temperature ? ctx.Results.Temperature : ctx.Results.Humidity;
    const std::string n = Quantity(temperature);
    const TQuantityExtents& x = q.Extents;
    dump.Line(n + " extents " + Number(x.ShortestPeriod) + " " + Number(x.LongestPeriod) + " " +
              Number(x.PeriodDifference) + " " + Number(x.EarliestStart) + " " + Number(x.LatestStart) + " " +
              Number(x.EarliestEnd) + " " + Number(x.LatestEnd));
    dump.Line(n + " summary " + Number(q.SummaryStart) + " " + Number(q.SummaryEnd));
    dump.Line(n + " extremes " + Number(q.Extremes.HighestMaximum) + " " + Number(q.Extremes.LowestMaximum) + " " +
              Number(q.Extremes.HighestMinimum) + " " + Number(q.Extremes.LowestMinimum));
    dump.Line(n + " plot " + Number(q.PlotStart) + " " + Number(q.PlotEnd));
    dump.Line(n + " reference " + q.Reference.ReferenceShortText + " / " + q.Reference.ReferenceLongText + " " +
              std::to_string(q.Reference.First) + ".." + std::to_string(q.Reference.Last));
    dump.Series(n + ".reference", q.Reference.Series);
    dump.Statistics(n + ".reference", q.Reference.Series.Statistics());
    const std::pair<const char*, const TWindowedSeries*> windowed[] = {{"variance", &q.VarianceSeries},
                                                                      {"spread", &q.SpreadSeries},
                                                                      {"sd", &q.SDSeries},
                                                                      {"error", &q.ErrorSeries},
                                                                      {"mean", &q.MeanSeries}};
    for (const auto& [label, w] : windowed) {
      const std::string wn = n + "." + label;
      dump.Line(wn + " window " + std::to_string(w->First) + ".." + std::to_string(w->Last));
      dump.Series(wn, w->Series);
      dump.Statistics(wn, w->Series.Statistics());
    }
    dump.Statistics(n + ".pooled", q.Pooled.Statistics());
  }
  for (const std::string& note : ctx.Results.ProcessingNotes) dump.Line("note " + note);
  std::istringstream lines(report);
  for (std::string l; std::getline(lines, l);) dump.Line("report " + l);
  return dump.Text();
}

std::string RunAndDumpAll() {
  std::string all;
  {
    test::TTempFolder dir;
    const TDemoResult demo = WriteDemoProject(dir.File("demo"));
    all += "== demo\n" + RunAndDump(dir.Folder(), demo.ProjectFile);
  }
  {
    test::TTempFolder dir;
    TSimulatedProjectShape shape;
    shape.Varied = true;
    shape.Loggers = 30;
    shape.Samples = 6000;
    all += "== varied 30 x 6000\n" + RunAndDump(dir.Folder(), WriteSimulatedProject(dir.File("p"), shape).ProjectFile);
  }
  {
    test::TTempFolder dir;
    TSimulatedProjectShape shape;
    shape.Loggers = 6;
    shape.Samples = 32768;
    all += "== uniform 6 x 32768\n" + RunAndDump(dir.Folder(), WriteSimulatedProject(dir.File("p"), shape).ProjectFile);
  }
  return all;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(RunRegression, EveryPrintedNumberAndStatisticAsBefore) {
  const std::string now = RunAndDumpAll();
  if (std::getenv("QVS_WRITE_RUN_FIXTURE")) {
    std::ofstream(kFixture, std::ios::binary | std::ios::trunc) << now;
    GTEST_SKIP() << "wrote " << kFixture;
  }
  const std::vector<std::string> expected = Lines(test::ReadWholeFile(kFixture));
  const std::vector<std::string> actual = Lines(now);
  ASSERT_GT(expected.size(), 1000u) << "the fixture " << kFixture << " is missing or cut short";
  ASSERT_EQ(actual.size(), expected.size());
  int failures = 0;
  double worst = 0;
  for (std::size_t i = 0; i < expected.size() && failures < 20; ++i) {
    const std::string& e = expected[i];
    const std::string& a = actual[i];
    if (e.rfind("sum ", 0) != 0) {
      if (a != e) {
        ADD_FAILURE() << "line " << i + 1 << "\n  expected: " << e << "\n  actual:   " << a;
        ++failures;
      }
      continue;
    }
    const std::size_t ce = e.rfind(' '), ca = a.rfind(' ');
    const double ve = std::strtod(e.c_str() + ce + 1, nullptr), va = std::strtod(a.c_str() + ca + 1, nullptr);
    const double scale = std::max(std::fabs(ve), std::fabs(va));
    const double relative = scale == 0 ? 0 : std::fabs(ve - va) / scale;
    worst = std::max(worst, relative);
    if (e.substr(0, ce) != a.substr(0, ca) || !(relative <= kRelativeTolerance)) {
      ADD_FAILURE() << "line " << i + 1 << " (relative difference " << relative << ")\n  expected: " << e
                    << "\n  actual:   " << a;
      ++failures;
    }
  }
  RecordProperty("WorstRelativeDifference", Number(worst));
  std::printf("worst relative difference of the sums: %g\n", worst);
}

}  // namespace
}  // namespace qvs
