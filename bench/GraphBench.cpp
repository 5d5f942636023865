// The traces graph of 200 loggers × 32768 samples on an A4 page: the graph engine alone (on a page
// that draws nothing), on the recording page, and written as a PDF page (with its size). Each with
// the samples as measured (hundredths/0) and rounded to hundredths as data files hold them
// (hundredths/1).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/DateTime.h"
#include "reports/CairoPage.h"
#include "reports/GraphRenderer.h"
#include "reports/RecordingPage.h"

namespace qvs {
namespace {

constexpr int kLoggers = 200;
constexpr int kSamples = 32768;

// A daily cycle of 1.5 °C with noise of ±0.05 °C, one sample a minute (22.8 days). `hundredths`:
// the values rounded to hundredths of a degree, as logger data files hold them.
std::vector<TSampleRecord> MakeLoggers(bool hundredths) {
    std::vector<TSampleRecord> out(kLoggers);
    std::uint32_t state = 12345;
    for (int l = 0; l < kLoggers; ++l) {
      TSampleRecord& s = out[static_cast<std::size_t>(l)];
      s.StartTime = EncodeDate(2026, 1, 5);
      s.SamplePeriod = 1.0 / 1440;
      s.Reserve(kSamples);
      for (int i = 0; i < kSamples; ++i) {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
        const double v = 20 + 0.3 * l / kLoggers + 1.5 * std::sin(i * 2 * M_PI / 1440) + 0.1 * noise;
        s.Add(hundredths ? std::nearbyint(v * 100) / 100 : v);
      }
    }
    return out;
}

const std::vector<TSampleRecord>& Loggers(bool hundredths) {
  static const std::vector<TSampleRecord> measured = MakeLoggers(false), stored = MakeLoggers(true);
  return hundredths ? stored : measured;
}

void DrawTracesGraph(TReportPage& page, const std::vector<TSampleRecord>& loggers) {
  page.SetMargins(25, 15, 15, 10);
  TGraphRenderer graph;
  const TSampleRecord& first = loggers[0];
  const double span = first.SamplePeriod * (kSamples - 1), margin = span * 0.05;
  graph.DrawGraphFrame(page, "Temperature - All logger traces", "Time",
                       "Temperature (\xC2\xB0"
                       "C)",
                       true, page.SectionLeft(), page.SectionTop(), page.SectionRight(), page.SectionBottom(),
                       first.StartTime - margin, first.StartTime + span + margin, 18, 22);
  for (int l = 0; l < kLoggers; ++l)
    graph.DrawTrace(page, TraceColour(l), 1, kSamples, loggers[static_cast<std::size_t>(l)], 0.25);
  graph.DrawKeyBox(page, 10);
  for (int l = 0; l < 10; ++l) graph.AddKeyEntry(page, "Logger " + std::to_string(l), TraceColour(l), 0.25);
}

// A page that measures text but draws nothing: the engine's own cost.
class TNullPage : public TReportPage {
 public:
  explicit TNullPage(std::shared_ptr<TTextMetrics> m) : TReportPage({210, 297}, std::move(m)) {}
  long Segments = 0;

 protected:
  void DoBeginPage(int) override {}
  void DoEndPage(int) override {}
  std::string DoEndDocument() override { return ""; }
  void DoText(double, double, std::string_view, bool, TTextAlign, double) override {}
  void DoMoveTo(double, double) override {}
  void DoLineTo(double, double, double, double) override { ++Segments; }
  void DoEllipse(double, double, double, double) override {}
  void DoFillRect(double, double, double, double) override {}
  void DoFrameRect(double, double, double, double) override {}
  void DoPicture(double, double, double, double, const TReportPicture&) override {}
};

std::shared_ptr<TReportFonts> Fonts() {
  static auto fonts = std::make_shared<TReportFonts>();
  return fonts;
}

void BM_TracesGraphEngineOnly(benchmark::State& state) {
  const auto& loggers = Loggers(state.range(0) != 0);
  long segments = 0;
  for (auto _ : state) {
    TNullPage page(Fonts());
    DrawTracesGraph(page, loggers);
    segments = page.Segments;
  }
  state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_TracesGraphEngineOnly)->ArgName("hundredths")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TracesGraphRecordingPage(benchmark::State& state) {
  const auto& loggers = Loggers(state.range(0) != 0);
  for (auto _ : state) {
    TRecordingPage page({210, 297}, Fonts());
    DrawTracesGraph(page, loggers);
    benchmark::DoNotOptimize(page.Ops.size());
  }
}
BENCHMARK(BM_TracesGraphRecordingPage)->ArgName("hundredths")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TracesGraphPdfPage(benchmark::State& state) {
  const auto& loggers = Loggers(state.range(0) != 0);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto page = TCairoPage::Pdf("", {210, 297}, Fonts(), TPdfInfo{});
    DrawTracesGraph(*page, loggers);
    if (!page->EndDocument().empty()) state.SkipWithError("the PDF could not be made");
    bytes = page->PdfBytes().size();
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  // To look at the page: BENCH_GRAPH_PDF=/tmp/traces.pdf bench_graph --benchmark_filter=PdfPage/0
  if (const char* path = std::getenv("BENCH_GRAPH_PDF")) {
    auto page = TCairoPage::Pdf(path, {210, 297}, Fonts(), TPdfInfo{});
    DrawTracesGraph(*page, loggers);
    if (!page->EndDocument().empty()) state.SkipWithError("the PDF could not be written");
  }
}
BENCHMARK(BM_TracesGraphPdfPage)->ArgName("hundredths")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvs

BENCHMARK_MAIN();
