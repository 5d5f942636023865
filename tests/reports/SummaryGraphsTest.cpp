// The graphs of the summary report, drawn after a processing run on a recording page: which graphs
// appear, what they are called, which traces and key entries they hold, and their value ranges
// (read back from where the samples' markers land).

#include "reports/SummaryGraphs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeServices.h"
#include "FixedMetrics.h"
#include "RecordingConsole.h"
#include "core/Processing.h"
#include "core/Statistics.h"
#include "reports/GraphRenderer.h"
#include "reports/RecordingPage.h"

namespace qvs {
namespace {

using test::MakeLogger;

// Reads the summary graphs back from a recording page so the tests can check them. Each test fills
// the fixture's context with fake logger files and, when needed, a reference whose samples a
// services callback supplies. DoProcessData then computes the results. Print lays the graphs out
// on a fresh recording page and passes its operations to GraphsOf, which walks them in order and
// sorts them into TDrawnGraph records by frame colour, pen width and style, and font. Processing
// must run before Print, and Print may be repeated with changed print options on the same results.
constexpr double kT0 = 46000.0;
// One minute in the time units of kT0, used as the reference series' sample period.
constexpr double kMinute = 1.0 / 1440;
// The three widths must stay distinct after PenWidthOf rounds them, because GraphsOf tells logger,
// reference and mean traces apart only by pen width.
constexpr double kLoggerWidth = 0.3, kReferenceWidth = 0.45, kMeanWidth = 0.55;
// The colours the tests expect for the reference trace, the mean and cross-logger traces, and the
// error points.
constexpr TColour kReference = 0x008000, kMean = 0xFF00FF, kError = 0x0000FF;
const std::string kDegrees = "\xC2\xB0" "C";

// Centre of a drawn marker in page millimetres, with y growing downwards.
struct TPoint {
  double X, Y;
};

// One graph as the page recorded it.
struct TDrawnGraph {
  // Page number from the plot frame's operation, counted from 1 in these tests.
  int Page = 0;
  std::string Title, XLabel, YLabel;
  double Left = 0, Top = 0, Right = 0, Bottom = 0;  // the plot
  std::vector<TColour> Loggers;                     // logger traces in drawing order
  int ReferenceTraces = 0, MeanTraces = 0;
  std::vector<TColour> LimitLines;
  std::vector<std::pair<TColour, TPoint>> Markers;  // sample markers of the traces and scatter points
  std::vector<std::string> Key;                     // key texts after "Key", in order
  int KeyBoxEntries = -1;                           // the entries the key box was sized for

  // Keeps drawing order, so the first points belong to the first samples, which YRange relies on.
  std::vector<TPoint> MarkersOf(TColour colour) const {
    std::vector<TPoint> points;
    for (const auto& [c, p] : Markers)
      if (c == colour) points.push_back(p);
    return points;
  }
  // The y range, from the markers of two samples of known values.
  std::pair<double, double> YRange(TColour colour, double v0, double v1) const {
    // The first two markers of the colour must be the samples holding v0 and v1.
    const std::vector<TPoint> m = MarkersOf(colour);
    // NaN makes every EXPECT_NEAR on the result fail instead of reading past the markers.
    if (m.size() < 2) return {NAN, NAN};
    const double scale = (m[0].Y - m[1].Y) / (v1 - v0);  // mm per unit, upwards
    // Example: Top 100, Bottom 200, v0 = 18 at y 190 and v1 = 19 at y 185 give scale 5, minimum 18
    // - 10 / 5 = 16 and maximum 16 + 100 / 5 = 36.
    const double minimum = v0 - (Bottom - m[0].Y) / scale;
    return {minimum, minimum + (Bottom - Top) / scale};
  }
};

// Treats each frame in the plot colour as the start of a graph, and credits every later operation
// to the latest graph until the next such frame.
std::vector<TDrawnGraph> GraphsOf(const TRecordingPage& page) {
  // Converted the same way the page converts widths, so they compare equal to the integer widths
  // it recorded.
  const std::int32_t logger = TReportPage::PenWidthOf(kLoggerWidth), reference = TReportPage::PenWidthOf(kReferenceWidth),
                     mean = TReportPage::PenWidthOf(kMeanWidth);
  std::vector<TDrawnGraph> graphs;
  // Set by the bold "Key" text. From then on, texts are key entries and moves and ellipses are
  // ignored, so key swatches never count as traces or markers.
  bool inKey = false;
  for (const TPageOp& op : page.Ops) {
    // Only a frame in this colour opens a graph. The grey frame below is the key box.
    if (op.Kind == TPageOpKind::FrameRect && op.Pen.Colour == 0x800000) {
      graphs.emplace_back();
      TDrawnGraph& g = graphs.back();
      g.Page = op.Page;
      g.Left = op.X1, g.Top = op.Y1, g.Right = op.X2, g.Bottom = op.Y2;
      // Each graph starts outside its key.
      inKey = false;
      continue;
    }
    // Operations before the first plot frame belong to no graph.
    if (graphs.empty()) continue;
    TDrawnGraph& g = graphs.back();
    // Rotated text is the y label. The first 12-point upright text is the title, and any later one
    // overwrites the x label.
    if (op.Kind == TPageOpKind::Text) {
      if (op.Text == "Key" && op.Font.Bold) {
        inKey = true;
      } else if (inKey) {
        g.Key.push_back(op.Text);
      } else if (op.Rotated) {
        g.YLabel = op.Text;
      } else if (op.Font.Size == 12) {
        (g.Title.empty() ? g.Title : g.XLabel) = op.Text;
      }
    } else if (op.Kind == TPageOpKind::FrameRect && op.Pen.Colour == 0xC0C0C0) {
      // Key box: title line 4 mm, 3 mm of padding, 4 mm per entry (8 pt fonts).
      g.KeyBoxEntries = static_cast<int>(std::lround((op.Y2 - op.Y1 - 7) / 4));
    } else if (op.Kind == TPageOpKind::Move && op.Pen.Style == TPenStyle::DashDotDot) {
      // Dash-dot-dot segments are the limit lines, kept in drawing order.
      g.LimitLines.push_back(op.Pen.Colour);
    } else if (!inKey && op.Kind == TPageOpKind::Move && op.Pen.Style == TPenStyle::Solid) {
      // Any colour at the logger width counts as a logger trace, so a mean drawn at that width is
      // recorded here. Reference and mean counts also need their colour.
      if (op.Pen.Width == logger) g.Loggers.push_back(op.Pen.Colour);
      if (op.Pen.Width == reference && op.Pen.Colour == kReference) ++g.ReferenceTraces;
      if (op.Pen.Width == mean && op.Pen.Colour == kMean) ++g.MeanTraces;
    } else if (!inKey && op.Kind == TPageOpKind::Ellipse) {
      // The marker position is the centre of the ellipse's bounding box.
      g.Markers.push_back({op.Pen.Colour, {(op.X1 + op.X2) / 2, (op.Y1 + op.Y2) / 2}});
    }
  }
  return graphs;
}

// Lets a test compare the graph sequence as a whole, including its length.
std::vector<std::string> TitlesOf(const std::vector<TDrawnGraph>& graphs) {
  std::vector<std::string> titles;
  for (const TDrawnGraph& g : graphs) titles.push_back(g.Title);
  return titles;
}

class SummaryGraphs : public ::testing::Test {
 protected:
  // Plots only logger traces by default. Each test switches on the reference, mean or separate
  // graphs it needs. The trace widths are the test constants so GraphsOf can classify the traces.
  SummaryGraphs() {
    ctx.Services = &services;
    ctx.Options.ReportKind = rkTemperature;
    ctx.Options.SummaryPlotTraces = true;
    ctx.Options.SummaryPlotReference = false;
    ctx.Options.SummaryTimeAbove = ctx.Options.SummaryTimeBelow = false;
    ctx.Settings.LoggerTraceWidth = kLoggerWidth;
    ctx.Settings.ReferenceTraceWidth = kReferenceWidth;
    ctx.Settings.MeanTraceWidth = kMeanWidth;
  }

  // An empty id leaves the key to show the serial number. An entry with enabled false is added to
  // the list but never drawn.
  void Add(const std::string& path, const TLoggerData& data, const std::string& id = "", bool enabled = true) {
    test::AddLoggerFile(ctx, services, path, data, id, enabled);
  }
  // n temperature loggers of five samples a minute apart from kT0, values from `base` up by `step`.
  void AddLoggers(int n, double base = 20, double step = 0.5) {
    // Example: n = 2, base 20, step 0.5 gives 20, 20.5 .. 22 with serial 1 and 20.01 .. 22.01 with
    // serial 2. The 0.01 offset keeps loggers distinct while the first logger holds the lowest
    // values.
    for (int k = 0; k < n; ++k) {
      std::vector<double> v;
      for (int j = 0; j < 5; ++j) v.push_back(base + j * step + k * 0.01);
      // The serial is k + 1, so the key's "S" entries run from S1.
      Add(Path(k), MakeLogger(static_cast<std::uint32_t>(k + 1), kT0, 60, v));
    }
  }
  // Pads k below 10 to two digits, so names for k below 100 sort in k order.
  static std::string Path(int k) { return "/d/" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".kv"; }

  // A temperature reference of the given kind holding `value` from a minute before kT0 for ten
  // minutes; `fill` may add to the record.
  void Reference(std::uint8_t kind, double value, std::function<void(TReferenceRecord&)> fill = {}) {
    // Selecting a kind also turns on the reference in the traces graph. Tests that want it off
    // must reset SummaryPlotReference afterwards.
    ctx.Options.TemperatureReference.Source = kind;
    ctx.Options.SummaryPlotReference = true;
    // Runs when processing asks for the temperature reference and replaces any earlier callback.
    // It captures value and fill by copy, so the test's locals may go out of scope.
    services.OnTemperatureReference = [value, fill](TQVSContext& c) {
      TReferenceRecord& r = c.Results.Temperature.Reference;
      r.Series.Clear();
      // Starting a minute early, ten samples cover kT0 - 1 min .. kT0 + 8 min, which spans the
      // loggers' five samples at kT0 .. kT0 + 4 min.
      r.Series.StartTime = kT0 - kMinute;
      r.Series.SamplePeriod = kMinute;
      for (int j = 0; j < 10; ++j) r.Series.Add(value);
      // The logger-kind key entry shows this short text, and the separate reference title shows
      // the long text.
      r.ReferenceShortText = "20.000";
      r.ReferenceLongText = "Constant value of 20.000";
      if (fill) fill(r);
    };
  }

  // Processing must succeed for the printed graphs to mean anything. On a halt the failure shows
  // the console's last line.
  std::vector<TDrawnGraph> RunAndPrint(bool temperature = true) {
    DoProcessData(ctx);
    EXPECT_FALSE(ctx.Halted) << (console.Output.empty() ? "" : console.Output.back());
    return Print(temperature);
  }
  // Each call prints onto a new page, so repeated calls after one run never mix operations.
  std::vector<TDrawnGraph> Print(bool temperature = true) {
    page = std::make_unique<TRecordingPage>(TPaperSize{210, 297}, std::make_shared<TFixedMetrics>());
    page->SetMargins(20, 20, 15, 15);
    page->BeginDocument();
    // The false flag is passed through unchanged. temperature chooses the temperature graphs over
    // the humidity ones.
    TSummaryLayout layout(*page, ctx, false);
    PrintGraphs(layout, temperature);
    return GraphsOf(*page);
  }

  test::TRecordingConsole console;
  test::TFakeRunServices services;
  // The clock lambda returns a fixed time just after kT0, so every run sees the same time.
  TQVSContext ctx{console, TFormatSettings::Invariant(), [] { return kT0 + 1; }};
  std::unique_ptr<TRecordingPage> page;
};

// Every other graph option is on, so this shows SummaryPlotTraces gates all graphs, not only the
// traces graph.
TEST_F(SummaryGraphs, WithoutTheMasterSwitchNoGraphIsDrawn) {
  AddLoggers(1);
  Reference(rdsConstant, 20);
  TProjectOptions& o = ctx.Options;
  o.SummaryPlotTraces = false;
  o.SummaryPlotMean = o.SummaryPlotMeanSeparately = o.SummaryPlotReferenceSeparately = o.SummaryPlotSpread =
      o.SummaryPlotVariance = o.SummaryPlotSD = o.SummaryPlotError = o.SummaryPlotErrorVsTemperature = true;
  EXPECT_TRUE(RunAndPrint().empty());
  // No line of any kind is drawn, not only no graph frames.
  EXPECT_TRUE(page->OfKind(TPageOpKind::Move).empty());
}

// Each case clears the list and reinstalls the reference. position counts loggers across graphs,
// so colours and S numbers continue from one graph to the next.
TEST_F(SummaryGraphs, LoggersAreSplitOverGraphsEachWithTheReferenceAndTheMean) {
  const struct {
    int Loggers, PerGraph;
    std::vector<int> Expected;
  } cases[] = {
      {25, 10, {10, 10, 5}},
      {3, 0, {1, 1, 1}},  // a maximum below 1 still moves through the list
      {4, 4, {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Loggers << " loggers, " << c.PerGraph << " per graph");
    ctx.DataFileList.ClearEntries();
    AddLoggers(c.Loggers);
    Reference(rdsConstant, 20);
    ctx.Options.SummaryPlotMean = true;
    ctx.Options.SummaryMaxTracesPerGraph = c.PerGraph;
    // The limits 22 and 20.5 lie inside the data so both limit lines are drawn.
    ctx.Options.SummaryTimeAbove = ctx.Options.SummaryTimeBelow = true;
    ctx.Options.SummaryUpperTemperatureLimit = 22;
    ctx.Options.SummaryLowerTemperatureLimit = 20.5;
    const std::vector<TDrawnGraph> graphs = RunAndPrint();
    ASSERT_EQ(graphs.size(), c.Expected.size());
    int position = 0;
    for (std::size_t g = 0; g < graphs.size(); ++g) {
      const TDrawnGraph& d = graphs[g];
      EXPECT_EQ(d.Page, static_cast<int>(g) + 1);
      EXPECT_EQ(d.Title, "Temperature - All logger traces, Mean and Reference");
      EXPECT_EQ(d.XLabel, "Time");
      EXPECT_EQ(d.YLabel, "Temperature (" + kDegrees + ")");
      ASSERT_EQ(static_cast<int>(d.Loggers.size()), c.Expected[g]);
      std::vector<std::string> key;
      for (int k = 0; k < c.Expected[g]; ++k, ++position) {
        EXPECT_EQ(d.Loggers[static_cast<std::size_t>(k)], TraceColour(position));
        key.push_back("S" + std::to_string(position + 1));
      }
      key.push_back("Reference");
      key.push_back("Mean");
      EXPECT_EQ(d.Key, key);
      // Logger entries plus the reference and mean entries, e.g. 10 + 2 = 12 for a full graph.
      EXPECT_EQ(d.KeyBoxEntries, c.Expected[g] + 2);
      EXPECT_EQ(d.ReferenceTraces, 1);
      EXPECT_EQ(d.MeanTraces, 1);
      EXPECT_EQ(d.LimitLines, (std::vector<TColour>{0x0000FF, 0xFF0000}));  // upper, lower
    }
    EXPECT_EQ(position, c.Loggers);
  }
}

// Colours follow the list position: the humidity-only entry 1 and the disabled entry 3 are skipped
// but still use up TraceColour(1) and TraceColour(3).
TEST_F(SummaryGraphs, EntriesWithoutTheQuantityKeepTheirColourAndABlankIDShowsTheSerialNumber) {
  // An id of blanks counts as blank and shows serial S1, while " Door " below keeps its spaces.
  Add("/d/0.kv", MakeLogger(1, kT0, 60, {20, 21, 22}), "   ");
  Add("/d/1.kv", MakeLogger(2, kT0, 60, {}, {50, 51, 52}), "humidity only");
  Add("/d/2.kv", MakeLogger(3, kT0, 60, {20, 21, 22}), " Door ");
  Add("/d/3.kv", MakeLogger(4, kT0, 60, {20, 21, 22}), "switched off", false);
  Add("/d/4.kv", MakeLogger(5, kT0, 60, {20, 21, 22}), "");
  Add("/d/5.kv", MakeLogger(6, kT0, 60, {}, {50, 51, 52}), "");
  ctx.Options.ReportKind = rkTemperatureAndHumidity;
  ctx.Options.SummaryMaxTracesPerGraph = 2;
  // With two per graph: S1 and Door fill graph one, S5 goes alone in graph two, and the trailing
  // humidity entry adds none.
  const std::vector<TDrawnGraph> graphs = RunAndPrint();
  ASSERT_EQ(graphs.size(), 2u);
  EXPECT_EQ(graphs[0].Loggers, (std::vector<TColour>{TraceColour(0), TraceColour(2)}));
  EXPECT_EQ(graphs[0].Key, (std::vector<std::string>{"S1", " Door "}));
  EXPECT_EQ(graphs[1].Loggers, (std::vector<TColour>{TraceColour(4)}));
  EXPECT_EQ(graphs[1].Key, (std::vector<std::string>{"S5"}));
  EXPECT_EQ(graphs[0].Title, "Temperature - All logger traces");

  // Three to a graph: one graph, and none after it for the entries without temperature at the end.
  ctx.Options.SummaryMaxTracesPerGraph = 3;
  const std::vector<TDrawnGraph> three = Print();
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(three[0].Loggers, (std::vector<TColour>{TraceColour(0), TraceColour(2), TraceColour(4)}));

  // The humidity graphs of the same list: the humidity loggers in their own colours.
  ctx.Options.SummaryMaxTracesPerGraph = 1;
  // The same processed results printed as humidity graphs, one logger each.
  const std::vector<TDrawnGraph> humidity = Print(false);
  ASSERT_EQ(humidity.size(), 2u);
  EXPECT_EQ(humidity[0].Title, "Humidity - All logger traces");
  EXPECT_EQ(humidity[0].YLabel, "Humidity (%RH)");
  EXPECT_EQ(humidity[0].Loggers, (std::vector<TColour>{TraceColour(1)}));
  EXPECT_EQ(humidity[0].Key, (std::vector<std::string>{"humidity only"}));
  EXPECT_EQ(humidity[1].Loggers, (std::vector<TColour>{TraceColour(5)}));
  EXPECT_EQ(humidity[1].Key, (std::vector<std::string>{"S6"}));
}

TEST_F(SummaryGraphs, TheTitleNamesWhatIsDrawnAndTheRangeCoversIt) {
  // One logger from 18 to 22; the reference at 30, the mean (of two loggers) near the loggers.
  const struct {
    bool Reference, Mean;
    int Loggers;
    const char* Title;
    double Top;
  } cases[] = {
      {true, true, 2, "Temperature - All logger traces, Mean and Reference", 30},
      {true, true, 1, "Temperature - All logger traces and Reference", 30},  // no mean of one logger
      {true, false, 2, "Temperature - All logger traces and Reference", 30},
      {false, true, 2, "Temperature - All logger traces and Mean", 22.01},
      {false, true, 1, "Temperature - All logger traces", 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    ctx.DataFileList.ClearEntries();
    ctx.Options.TemperatureReference.Source = rdsNone;
    services.OnTemperatureReference = nullptr;
    AddLoggers(c.Loggers, 18, 1);
    if (c.Reference) Reference(rdsConstant, 30);
    ctx.Options.SummaryPlotReference = c.Reference;
    ctx.Options.SummaryPlotMean = c.Mean;
    const std::vector<TDrawnGraph> graphs = RunAndPrint();
    ASSERT_EQ(graphs.size(), 1u);
    EXPECT_EQ(graphs[0].Title, c.Title);
    // Logger 0's first two samples hold 18 and 19.
    const auto [low, high] = graphs[0].YRange(TraceColour(0), 18, 19);
    const double margin = (c.Top - 18) * 0.05;
    EXPECT_NEAR(low, 18 - margin, 1e-3);
    EXPECT_NEAR(high, c.Top + margin, 1e-3);
  }
}

// Processing runs once. Each case only changes print options and reprints.
TEST_F(SummaryGraphs, AxisLimitsGiveASpanAroundTheDataOrFixedLimitsInOrder) {
  const struct {
    bool Span;
    double Lower, Upper, Minimum, Maximum;
  } cases[] = {
      {true, 0, 0, 15, 25},       // span 10 around 18 .. 22
      {false, 30, 10, 10, 30},    // swapped
      {false, -5, 40, -5, 40},
  };
  AddLoggers(1, 18, 1);
  DoProcessData(ctx);
  ASSERT_FALSE(ctx.Halted);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Minimum << " .. " << c.Maximum);
    ctx.Options.SummaryTemperatureAxisLimits = true;
    ctx.Options.SummaryTemperatureSpanEnable = c.Span;
    ctx.Options.SummaryTemperatureSpan = 10;
    ctx.Options.SummaryLowerTemperaturePlot = c.Lower;
    ctx.Options.SummaryUpperTemperaturePlot = c.Upper;
    const std::vector<TDrawnGraph> graphs = Print();
    ASSERT_EQ(graphs.size(), 1u);
    const auto [low, high] = graphs[0].YRange(TraceColour(0), 18, 19);
    EXPECT_NEAR(low, c.Minimum, 1e-3);
    EXPECT_NEAR(high, c.Maximum, 1e-3);
  }
}

// Graph indices 0 to 5 follow the title list below. Error graphs are requested but absent because
// there are two loggers.
TEST_F(SummaryGraphs, SeparateGraphsFollowOnPagesOfTheirOwnWithTheirRanges) {
  // Two loggers: 20, 21, .. 24 and 21, 23, .. 29. The cross-logger series step up to the loggers'
  // common end, not onto it: the mean runs 20.5 .. 25, the spread 1 .. 4.
  Add("/d/a.kv", MakeLogger(1, kT0, 60, {20, 21, 22, 23, 24}));
  Add("/d/b.kv", MakeLogger(2, kT0, 60, {21, 23, 25, 27, 29}));
  Reference(rdsConstant, 20);
  TProjectOptions& o = ctx.Options;
  o.SummaryPlotMeanSeparately = o.SummaryPlotReferenceSeparately = o.SummaryPlotSpread = o.SummaryPlotVariance =
      o.SummaryPlotSD = o.SummaryPlotError = o.SummaryPlotErrorVsTemperature = true;
  const std::vector<TDrawnGraph> graphs = RunAndPrint();
  const std::string unit = "(" + kDegrees + ")";
  ASSERT_EQ(TitlesOf(graphs), (std::vector<std::string>{"Temperature - All logger traces and Reference",
                                                         "Temperature - Mean Across Samples",
                                                         "Temperature - Reference (Constant value of 20.000)",
                                                         "Temperature - Spread Across Samples",
                                                         "Temperature - Variance Across Samples",
                                                         "Temperature - Standard Deviation Across Samples"}));
  const std::vector<std::string> yLabels{"Temperature " + unit, "Temperature Mean " + unit, "Temperature " + unit,
                                         "Temperature Spread " + unit, "Temperature Variance " + unit,
                                         "Temperature Standard Deviation " + unit};
  for (std::size_t g = 0; g < graphs.size(); ++g) {
    SCOPED_TRACE(graphs[g].Title);
    EXPECT_EQ(graphs[g].Page, static_cast<int>(g) + 1);
    EXPECT_EQ(graphs[g].XLabel, "Time");
    EXPECT_EQ(graphs[g].YLabel, yLabels[g]);
    // Every time graph shares the loggers' time range with 5 % on each side: the first sample
    // (kT0, of 4 minutes of data) sits 1/22 of the width from the left.
    const std::vector<TPoint> points = graphs[g].MarkersOf(g == 0 ? TraceColour(0) : g == 2 ? kReference : kMean);
    ASSERT_FALSE(points.empty());
    // Four minutes plus 5 % on each side is 4.4. The first sample lies 0.2 in, which is 0.2 / 4.4
    // = 1/22 of the width.
    EXPECT_NEAR(points[0].X, graphs[g].Left + (graphs[g].Right - graphs[g].Left) / 22, 1e-6);
  }
  // Mean: 5 % around its own range; spread: from 0 to its maximum + 5 %.
  const auto [meanLow, meanHigh] = graphs[1].YRange(kMean, 20.5, 22);
  // A 4.5 span times 5 % is 0.225.
  EXPECT_NEAR(meanLow, 20.5 - 0.225, 1e-3);
  EXPECT_NEAR(meanHigh, 25 + 0.225, 1e-3);
  // The spread's first two samples are 1 and 2.
  const auto [spreadLow, spreadHigh] = graphs[3].YRange(kMean, 1, 2);
  EXPECT_NEAR(spreadLow, 0, 1e-3);
  EXPECT_NEAR(spreadHigh, 4 * 1.05, 1e-3);
  // Traces drawn in the separate graphs use the logger width.
  EXPECT_EQ(graphs[1].Loggers, (std::vector<TColour>{kMean}));
}

// Mean and spread are requested too. With one logger they are absent from the first two lists and
// appear once a second logger is added.
TEST_F(SummaryGraphs, ErrorAndScatterGraphsNeedExactlyOneLoggerWithAReference) {
  TProjectOptions& o = ctx.Options;
  o.SummaryPlotError = o.SummaryPlotErrorVsTemperature = true;
  o.SummaryPlotMeanSeparately = o.SummaryPlotSpread = true;  // need two loggers: not drawn here
  Add("/d/a.kv", MakeLogger(1, kT0, 60, {20, 21, 22, 23, 24}));

  // No reference: neither.
  EXPECT_EQ(TitlesOf(RunAndPrint()), (std::vector<std::string>{"Temperature - All logger traces"}));

  // With a reference at 20 the errors (of the mean, which ends a step before the logger) run
  // 0 .. 3: both graphs span -3.3 .. 3.3.
  Reference(rdsConstant, 20);
  std::vector<TDrawnGraph> graphs = RunAndPrint();
  ASSERT_EQ(TitlesOf(graphs), (std::vector<std::string>{"Temperature - All logger traces and Reference",
                                                         "Temperature - Error", "Temperature - Error vs. Temperature"}));
  EXPECT_EQ(graphs[1].YLabel, "Temperature Error (" + kDegrees + ")");
  // The first two error samples are 0 and 1.
  const auto [low, high] = graphs[1].YRange(kError, 0, 1);
  EXPECT_NEAR(low, -3.3, 1e-3);
  EXPECT_NEAR(high, 3.3, 1e-3);
  const TDrawnGraph& scatter = graphs[2];
  EXPECT_EQ(scatter.XLabel, "Reference Temperature (" + kDegrees + ")");
  EXPECT_EQ(scatter.YLabel, "Temperature Error (" + kDegrees + ")");
  EXPECT_EQ(scatter.MarkersOf(kError).size(), 4u);  // one point per error, at its reference value

  // A second logger: neither again.
  Add("/d/b.kv", MakeLogger(2, kT0, 60, {20, 21, 22, 23, 24}));
  graphs = RunAndPrint();
  EXPECT_EQ(TitlesOf(graphs), (std::vector<std::string>{"Temperature - All logger traces and Reference",
                                                         "Temperature - Mean Across Samples",
                                                         "Temperature - Spread Across Samples"}));
}

// Reference() reinstalls the callback in each case, and fill sets the matched column and channel
// the key text depends on.
TEST_F(SummaryGraphs, TheKeyNamesTheReferenceByItsKind) {
  const struct {
    std::uint8_t Kind;
    int Column;
    const char* Channel;
    std::vector<std::string> Key;
  } cases[] = {
      {rdsLogger, 0, "", {"S1", "Reference", "(Logger 20.000)"}},
      {rdsCSV, 3, "Probe 7", {"S1", "Reference", "(Probe 7)"}},
      {rdsCSV, 0, "", {"S1", "Reference", "(Unknown)"}},
      {rdsCSV, 4, "", {"S1", "Reference", "(CSV column 4)"}},
      {rdsConstant, 0, "", {"S1", "Reference"}},
      {rdsASCII, 0, "", {"S1", "Reference"}},
  };
  AddLoggers(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key.back());
    Reference(c.Kind, 20, [&c](TReferenceRecord& r) {
      r.MatchedCSVColumn = c.Column;
      r.MatchedCSVChannelID = c.Channel;
    });
    const std::vector<TDrawnGraph> graphs = RunAndPrint();
    ASSERT_EQ(graphs.size(), 1u);
    EXPECT_EQ(graphs[0].Key, c.Key);
    // The extra kind line counts as a key entry in the box height.
    EXPECT_EQ(graphs[0].KeyBoxEntries, static_cast<int>(c.Key.size()));
  }
}

// Reference() is called only to set the kind and turn the reference on. Its callback is then
// replaced so the reference equals the mean series, which makes every error zero.
TEST_F(SummaryGraphs, AllZeroErrorsGiveAFlatTraceInTheMiddleOfTheGraph) {
  AddLoggers(1);
  Reference(rdsMean, 0, [](TReferenceRecord& r) { r.Series.Clear(); });
  services.OnTemperatureReference = [](TQVSContext& c) {
    c.Results.Temperature.Reference.Series = c.Results.Temperature.MeanSeries.Series;
  };
  ctx.Options.SummaryPlotError = true;
  const std::vector<TDrawnGraph> graphs = RunAndPrint();
  ASSERT_EQ(graphs.size(), 2u);
  const std::vector<TPoint> points = graphs[1].MarkersOf(kError);
  ASSERT_EQ(points.size(), 4u);
  // A zero span puts the trace on the vertical centre of the plot.
  for (const TPoint& p : points) EXPECT_NEAR(p.Y, (graphs[1].Top + graphs[1].Bottom) / 2, 1e-9);
}

// Four graphs: all traces, the separate reference, the error, and error vs. temperature.
TEST_F(SummaryGraphs, AReferenceWithoutSamplesGivesFramesWithoutTracesAndLeavesTheRangeAlone) {
  AddLoggers(1, 18, 1);
  Reference(rdsConstant, 20);
  TProjectOptions& o = ctx.Options;
  o.SummaryPlotReferenceSeparately = o.SummaryPlotError = o.SummaryPlotErrorVsTemperature = true;
  DoProcessData(ctx);
  ASSERT_FALSE(ctx.Halted);
  // As a reference that holds no samples leaves the results: empty series and windows.
  TQuantityResults& r = ctx.Results.Temperature;
  // Empty series, with window statistics over a window that starts after it ends.
  for (TSampleRecord* s : {&r.Reference.Series, &r.ErrorSeries.Series}) {
    s->Clear();
    WindowStatistics(*s, 1, 0);
  }
  // First above Last marks an empty window.
  r.Reference.First = r.ErrorSeries.First = 1;
  r.Reference.Last = r.ErrorSeries.Last = 0;
  const std::vector<TDrawnGraph> graphs = Print();
  ASSERT_EQ(graphs.size(), 4u);
  const auto [low, high] = graphs[0].YRange(TraceColour(0), 18, 19);
  // 18 .. 22 with a 0.2 margin, taken from the logger alone.
  EXPECT_NEAR(low, 17.8, 1e-3);  // 18 .. 22 with 5 %, not stretched to an empty series' 0
  EXPECT_NEAR(high, 22.2, 1e-3);
  EXPECT_EQ(graphs[0].Key, (std::vector<std::string>{"S1", "Reference"}));
  for (std::size_t g = 1; g < graphs.size(); ++g) {
    SCOPED_TRACE(graphs[g].Title);
    EXPECT_TRUE(graphs[g].Markers.empty());
    EXPECT_TRUE(graphs[g].Loggers.empty());
  }
}

// The separate mean graph is requested, but the halt ends printing within the first graph.
TEST_F(SummaryGraphs, AHaltStopsBeforeTheNextTraceAndKeepsWhatWasDrawn) {
  AddLoggers(5);
  Reference(rdsConstant, 20);
  ctx.Options.SummaryPlotMeanSeparately = true;
  DoProcessData(ctx);
  ASSERT_FALSE(ctx.Halted);
  int polls = 0;
  console.OnProcessMessages = [&] {
    // The fourth poll requests the halt. Three logger traces were drawn by then, so the halt check
    // comes before the fourth trace is drawn.
    if (++polls == 4) ctx.HaltRequested = true;
  };
  const std::vector<TDrawnGraph> graphs = Print();
  ASSERT_EQ(graphs.size(), 1u);
  EXPECT_EQ(graphs[0].Loggers.size(), 3u);
  EXPECT_EQ(graphs[0].ReferenceTraces, 0);
  // -1 means no key box was drawn.
  EXPECT_EQ(graphs[0].KeyBoxEntries, -1);
  EXPECT_TRUE(ctx.Halted);
}

// Both loggers record only humidity, and the reference callback fills the humidity record, with
// five samples of 45 from kT0.
TEST_F(SummaryGraphs, HumidityGraphsUseTheHumidityTextsAndOptions) {
  Add("/d/a.kv", MakeLogger(1, kT0, 60, {}, {40, 42, 44, 46, 48}));
  Add("/d/b.kv", MakeLogger(2, kT0, 60, {}, {41, 43, 45, 47, 49}));
  TProjectOptions& o = ctx.Options;
  o.ReportKind = rkHumidity;
  o.HumidityReference.Source = rdsConstant;
  services.OnHumidityReference = [](TQVSContext& c) {
    TReferenceRecord& r = c.Results.Humidity.Reference;
    r.Series.StartTime = kT0;
    r.Series.SamplePeriod = kMinute;
    for (int j = 0; j < 5; ++j) r.Series.Add(45);
    r.ReferenceLongText = "Constant value of 45.000";
  };
  o.SummaryPlotReference = o.SummaryPlotMean = o.SummaryPlotReferenceSeparately = o.SummaryPlotSD = true;
  o.SummaryHumidityAxisLimits = o.SummaryHumiditySpanEnable = true;
  o.SummaryHumiditySpan = 20;
  // Turning off the temperature limits shows the span below comes from the humidity options.
  o.SummaryTemperatureAxisLimits = false;  // the temperature option must not decide
  const std::vector<TDrawnGraph> graphs = RunAndPrint(false);
  ASSERT_EQ(TitlesOf(graphs), (std::vector<std::string>{"Humidity - All logger traces, Mean and Reference",
                                                         "Humidity - Reference (Constant value of 45.000)",
                                                         "Humidity - Standard Deviation Across Samples"}));
  EXPECT_EQ(graphs[1].YLabel, "Humidity  (%RH)");
  EXPECT_EQ(graphs[2].YLabel, "Humidity Standard Deviation (%RH)");
  const auto [low, high] = graphs[0].YRange(TraceColour(0), 40, 42);
  // Logger values run 40 .. 49, centred on 44.5, so a span of 20 gives 34.5 .. 54.5.
  EXPECT_NEAR(low, 34.5, 1e-3);  // span 20 around 40 .. 49
  EXPECT_NEAR(high, 54.5, 1e-3);
}

}  // namespace
}  // namespace qvs
