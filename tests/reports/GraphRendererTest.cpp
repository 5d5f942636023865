// The graph engine against the recording page, with fixed metrics so that every position can be
// worked out by hand: a 12 pt font is 6 mm high, a 9 pt font 4.5 mm with 0.9 mm characters, 8 pt
// 4 mm with 0.8 mm characters, 6 pt 3 mm.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "FixedMetrics.h"
#include "reports/GraphRenderer.h"
#include "reports/RecordingPage.h"

namespace qvs {
namespace {

constexpr double kTol = 0.01;
constexpr double kDay = 45000;  // 15 March 2023, 00:00

std::unique_ptr<TRecordingPage> FixedPage() {
  return std::make_unique<TRecordingPage>(TPaperSize{210, 297}, std::make_shared<TFixedMetrics>());
}

TSampleRecord Series(TDateTime start, double period, std::vector<double> values) {
  TSampleRecord s;
  s.StartTime = start;
  s.SamplePeriod = period;
  for (double v : values) s.Add(v);
  return s;
}

// The time graph used by most tests: box (20, 30)-(190, 130), six hours from midnight, 18 to 22.
// Plot: left 20 + 6 + 2 + 4.5 ("12.34") + 2 = 34.5, top 30 + 6 + 2 = 38, right 190,
// bottom 130 - 6 - 2 - 2 × 4.5 - 2 = 111; x scale 155.5 / 0.25 = 622 mm a day, y scale 73 / 4 = 18.25.
void DrawTimeGraph(TGraphRenderer& graph, TReportPage& page) {
  graph.DrawGraphFrame(page, "Title", "Time", "Temperature (°C)", true, 20, 30, 190, 130, kDay, kDay + 0.25, 18, 22);
}

TEST(GraphFrame, TimeGraphLayoutMappingAndLabels) {
  auto page = FixedPage();
  TGraphRenderer graph;
  DrawTimeGraph(graph, *page);
  const TGraphGeometry& g = graph.Geometry();
  EXPECT_NEAR(g.PlotLeft, 34.5, kTol);
  EXPECT_NEAR(g.PlotTop, 38, kTol);
  EXPECT_NEAR(g.PlotRight, 190, kTol);
  EXPECT_NEAR(g.PlotBottom, 111, kTol);
  EXPECT_NEAR(g.XScale, 622, kTol);
  EXPECT_NEAR(g.YScale, 18.25, kTol);
  EXPECT_NEAR(graph.MapX(kDay + 1.0 / 48), 47.46, kTol);
  EXPECT_NEAR(graph.MapY(19), 92.75, kTol);

  const auto frames = page->OfKind(TPageOpKind::FrameRect);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Pen, (TPenSpec{0x800000, TPenStyle::Solid, 5}));
  EXPECT_NEAR(frames[0].X1, 34.5, kTol);
  EXPECT_NEAR(frames[0].Y2, 111, kTol);

  const TPageOp* title = page->FindText("Title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->Align, TTextAlign::Centre);
  EXPECT_NEAR(title->X1, 112.25, kTol);
  EXPECT_NEAR(title->Y1, 36, kTol);
  EXPECT_EQ(title->Font, (TFontSpec{"Tahoma", 12, 0, false}));
  const TPageOp* xLabel = page->FindText("Time");
  ASSERT_NE(xLabel, nullptr);
  EXPECT_NEAR(xLabel->X1, 112.25, kTol);
  EXPECT_NEAR(xLabel->Y1, 130, kTol);
  const TPageOp* yLabel = page->FindText("Temperature (°C)");
  ASSERT_NE(yLabel, nullptr);
  EXPECT_TRUE(yLabel->Rotated);
  EXPECT_EQ(yLabel->Align, TTextAlign::Centre);
  EXPECT_NEAR(yLabel->X1, 26, kTol);
  EXPECT_NEAR(yLabel->Y1, 74.5, kTol);
}

TEST(GraphFrame, TimeGridEveryHalfHourWithAMajorLineAtFourAndOneDate) {
  // 21 labels fit (155.5 / (4.5 + 3)); a sixth of a day / 21 is 17 minutes: the 30 min / 4 h row.
  auto page = FixedPage();
  TGraphRenderer graph;
  DrawTimeGraph(graph, *page);
  std::vector<TPageOp> vertical;
  for (const TPageOp& op : page->OfKind(TPageOpKind::Line))
    if (op.X1 == op.X2) vertical.push_back(op);
  ASSERT_EQ(vertical.size(), 11u);  // 00:30 .. 05:30; none at the x minimum
  EXPECT_NEAR(vertical[0].X1, 47.46, kTol);
  EXPECT_NEAR(vertical[0].Y1, 38, kTol);
  EXPECT_NEAR(vertical[0].Y2, 111, kTol);
  for (std::size_t k = 0; k < vertical.size(); ++k) {
    const bool major = k == 7;  // 04:00
    EXPECT_EQ(vertical[k].Pen, (TPenSpec{0x008080, major ? TPenStyle::DashDot : TPenStyle::Dot, major ? 7 : 5})) << k;
  }
  const TPageOp* first = page->FindText("00:30");
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->X1, 47.46, kTol);
  EXPECT_NEAR(first->Y1, 115.5, kTol);  // plot bottom + the major tick font's line height
  EXPECT_EQ(first->Font.Size, 6);
  EXPECT_EQ(page->FindText("04:00")->Font.Size, 9);
  // The first line gets the date although it is not at midnight; no other line is at midnight.
  std::vector<TPageOp> dates;
  for (const TPageOp& op : page->OfKind(TPageOpKind::Text))
    if (op.Text.size() == 8 && op.Text[2] == '-') dates.push_back(op);
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_EQ(dates[0].Text, "15-03-23");
  EXPECT_NEAR(dates[0].X1, 47.46, kTol);
  EXPECT_NEAR(dates[0].Y1, 120, kTol);
  EXPECT_EQ(dates[0].Font, (TFontSpec{"Tahoma", 9, 0x808080, false}));
}

TEST(GraphFrame, MidnightLinesGetTheirDateAndTheDebugValueWhenAsked) {
  auto page = FixedPage();
  TGraphRenderer graph(TFormatSettings::Invariant(), true);
  // Three days: 155.5 / 21 labels = 3.4 h per label: the 4 h / 2 days row.
  graph.DrawGraphFrame(*page, "", "", "", true, 20, 30, 190, 130, kDay - 0.5, kDay + 2.5, 0, 1);
  std::vector<std::string> dates;
  for (const std::string& text : page->Texts())
    if (text.size() == 8 && text[2] == '-') dates.push_back(text);
  EXPECT_EQ(dates, (std::vector<std::string>{"14-03-23", "15-03-23", "16-03-23", "17-03-23"}));
  const TPageOp* debug = page->FindText("45000.00000");
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(debug->Font.Size, 5);
  EXPECT_NEAR(debug->Y1, 111 + 3 * 4.5, kTol);
}

// Metrics with characters half as wide again (0.15 of the size): a 9 pt date "dd-mm-yy" is 10.8 mm,
// wider than the 9.75 mm ("00:00" + 3) a time label is given.
class TWideMetrics : public TFixedMetrics {
 public:
  double TextWidth(const TFontSpec& font, std::string_view text) override {
    return TFixedMetrics::TextWidth(font, text) * 1.5;
  }
};

std::vector<TPageOp> DateTexts(const TRecordingPage& page) {
  std::vector<TPageOp> dates;
  for (const TPageOp& op : page.OfKind(TPageOpKind::Text))
    if (op.Text.size() == 8 && op.Text[2] == '-') dates.push_back(op);
  return dates;
}

TEST(GraphFrame, DatesNeverOverlapAndTheFirstIsKept) {
  // Fifteen days on 155.5 mm: 16 labels, a line every day 10.4 mm apart, each with a 10.8 mm date.
  TRecordingPage page(TPaperSize{210, 297}, std::make_shared<TWideMetrics>());
  TGraphRenderer graph;
  graph.DrawGraphFrame(page, "", "", "", true, 20, 30, 190, 130, kDay + 0.5, kDay + 15.5, 0, 1);
  const std::vector<TPageOp> dates = DateTexts(page);
  ASSERT_GE(dates.size(), 5u);
  EXPECT_EQ(dates[0].Text, "16-03-23");  // the first line's date
  for (std::size_t k = 1; k < dates.size(); ++k)
    EXPECT_GT(dates[k].X2, dates[k - 1].X2 + dates[k - 1].Width) << dates[k].Text;
  EXPECT_EQ(dates[1].Text, "18-03-23");  // 17 March would touch the first
}

TEST(GraphFrame, LinesCloserThanAMinuteShowTheirSeconds) {
  // Thirty seconds each side of midnight, drawn as one minute: 21 labels, a line every 5 s.
  auto page = FixedPage();
  TGraphRenderer graph;
  graph.DrawGraphFrame(*page, "", "", "", true, 20, 30, 190, 130, kDay - 30 * kOneSecond, kDay + 20 * kOneSecond, 0, 1);
  std::vector<std::string> times;
  for (const TPageOp& op : page->OfKind(TPageOpKind::Text))
    if (op.Text.size() >= 5 && op.Text[2] == ':') times.push_back(op.Text);
  const std::vector<std::string> expected = {"23:59:35", "23:59:40", "23:59:45", "23:59:50", "23:59:55", "00:00:00",
                                             "00:00:05", "00:00:10", "00:00:15", "00:00:20", "00:00:25"};
  EXPECT_EQ(times, expected);
  // The first line and the midnight line get dates; the lines in the minute after midnight do not.
  std::vector<std::string> dates;
  for (const TPageOp& op : DateTexts(*page)) dates.push_back(op.Text);
  EXPECT_EQ(dates, (std::vector<std::string>{"14-03-23", "15-03-23"}));
}

TEST(GraphFrame, ValueGridLabelsRightAlignedWithDecimalsOfTheirStep) {
  // A span of 4: the 0.2 / 1 / 5 row; lines 18.2 .. 21.8, majors at 19, 20, 21.
  auto page = FixedPage();
  TGraphRenderer graph;
  DrawTimeGraph(graph, *page);
  std::vector<TPageOp> horizontal;
  for (const TPageOp& op : page->OfKind(TPageOpKind::Line))
    if (op.Y1 == op.Y2) horizontal.push_back(op);
  ASSERT_EQ(horizontal.size(), 19u);
  EXPECT_NEAR(horizontal[0].Y1, 107.35, kTol);  // 18.2
  EXPECT_NEAR(horizontal[0].X1, 34.5, kTol);
  EXPECT_NEAR(horizontal[0].X2, 190, kTol);
  const TPageOp* major = page->FindText("19.0");
  ASSERT_NE(major, nullptr);
  EXPECT_EQ(major->Align, TTextAlign::Right);
  EXPECT_NEAR(major->X1, 32.5, kTol);
  EXPECT_NEAR(major->Y1, 92.75 + 0.3 * 4.5, kTol);
  EXPECT_EQ(major->Font.Size, 9);
  const TPageOp* minor = page->FindText("18.2");
  ASSERT_NE(minor, nullptr);
  EXPECT_NEAR(minor->Y1, 107.35 + 0.3 * 4, kTol);
  EXPECT_EQ(minor->Font.Size, 8);
  EXPECT_EQ(page->FindText("18.0"), nullptr);  // no line at the y minimum
}

TEST(GraphFrame, NumericAxisGridAndLabels) {
  // Bottom 130 - 6 - 2 - 4.5 - 2 = 115.5; 155.5 / (6 × 0.9 + 3) gives 19 labels; 10 / 19 = 0.53: the
  // 1 / 5 row.
  auto page = FixedPage();
  TGraphRenderer graph;
  graph.DrawGraphFrame(*page, "Scatter", "Reference", "Error", false, 20, 30, 190, 130, 0, 10, -1, 1);
  EXPECT_NEAR(graph.Geometry().PlotBottom, 115.5, kTol);
  EXPECT_NEAR(graph.Geometry().XScale, 15.55, kTol);
  const TPageOp* five = page->FindText("5.00");
  ASSERT_NE(five, nullptr);
  EXPECT_NEAR(five->X1, 34.5 + 5 * 15.55, kTol);
  EXPECT_NEAR(five->Y1, 120, kTol);
  const TPageOp* one = page->FindText("1.00");
  ASSERT_NE(one, nullptr);
  EXPECT_NEAR(one->Y1, 118.5, kTol);  // the minor font's own line height
  EXPECT_EQ(page->FindText("0.00"), nullptr);
  for (const std::string& text : page->Texts()) EXPECT_EQ(text.find('-', 2), std::string::npos) << "a date: " << text;
}

TEST(GraphFrame, SmallAndMissingRangesAreWidened) {
  struct {
    const char* Name;
    bool Time;
    double XMin, XMax, YMin, YMax;
    double ExpXMin, ExpXMax, ExpYMin, ExpYMax;
  } cases[] = {
      {"equal values", true, kDay, kDay + 1, 20, 20, kDay, kDay + 1, 19.995, 20.005},
      {"one minute or less", true, kDay, kDay + 0.0001, 0, 1, kDay, kDay + 1.0 / 1440, 0, 1},
      {"numeric 0.1 or less", false, 3, 3.05, 0, 1, 3, 3.1, 0, 1},
      {"reversed", false, 5, 1, 1, 0, 5, 5.1, 0.495, 0.505},
      {"not numbers", false, NAN, NAN, NAN, INFINITY, 0, 0.1, -0.005, 0.005},
      {"one end a number", false, 2, NAN, -INFINITY, 7, 2, 2.1, 6.995, 7.005},
      {"overflowing span", false, 0, 1, -1e308, 1e308, 0, 1, -0.005, 0.005},
  };
  for (const auto& c : cases) {
    auto page = FixedPage();
    TGraphRenderer graph;
    graph.DrawGraphFrame(*page, "", "", "", c.Time, 20, 30, 190, 130, c.XMin, c.XMax, c.YMin, c.YMax);
    const TGraphGeometry& g = graph.Geometry();
    EXPECT_NEAR(g.XMinimum, c.ExpXMin, 1e-9) << c.Name;
    EXPECT_NEAR(g.XMaximum, c.ExpXMax, 1e-9) << c.Name;
    EXPECT_NEAR(g.YMinimum, c.ExpYMin, 1e-9) << c.Name;
    EXPECT_NEAR(g.YMaximum, c.ExpYMax, 1e-9) << c.Name;
    for (const TPageOp& op : page->Ops)
      EXPECT_TRUE(std::isfinite(op.X1) && std::isfinite(op.Y1) && std::isfinite(op.X2) && std::isfinite(op.Y2))
          << c.Name;
  }
}

TEST(GraphFrame, EqualValuesGetAGridOfThousandths) {
  // The span of 0.01 picks the first row whose limit is greater (0.02): 0.001 grid, 0.005 major.
  auto page = FixedPage();
  TGraphRenderer graph;
  graph.DrawGraphFrame(*page, "", "", "", true, 20, 30, 190, 130, kDay, kDay + 1, 20, 20);
  std::vector<std::string> labels;
  for (const TPageOp& op : page->OfKind(TPageOpKind::Text))
    if (op.Align == TTextAlign::Right) labels.push_back(op.Text + (op.Font.Size == 9 ? " major" : ""));
  EXPECT_EQ(labels, (std::vector<std::string>{"19.996", "19.997", "19.998", "19.999", "20.000 major", "20.001",
                                              "20.002", "20.003", "20.004"}));
}

TEST(GraphFrame, CountsAndPenWidthsOutsideThe32BitRangeEndTheGraph) {
  auto page = FixedPage();
  TGraphRenderer graph;
  EXPECT_THROW(graph.DrawGraphFrame(*page, "", "", "", true, 0, 0, 1e12, 100, 0, 1, 0, 1), EReportError);
  DrawTimeGraph(graph, *page);
  EXPECT_THROW(graph.DrawTrace(*page, 0, 1, 2, Series(kDay, 0.01, {19, 20}), 1e9), EReportError);
  EXPECT_THROW(graph.AddKeyEntry(*page, "x", 0, 1e9), EReportError);
}

TEST(GraphTables, StepRowsMajorLinesDecimalsAndColours) {
  EXPECT_EQ(TimeStepRow(1.0 / 86400 * 11, 20), 2);  // 0.55 s per label: the first grid above is 1 s
  EXPECT_EQ(TimeStepRow(1, 20), 15);                // 72 min: 2 h
  EXPECT_EQ(TimeStepRow(1000, 20), 22);             // nothing qualifies: the last row
  EXPECT_EQ(TimeStepRow(1, 0), 22);
  EXPECT_EQ(NumericStepRow(10, 19), 13);
  EXPECT_EQ(ValueStepRow(4), 11);
  EXPECT_EQ(ValueStepRow(5), 12);  // the limit must be greater than the span
  EXPECT_EQ(ValueStepRow(0.01), 4);
  EXPECT_EQ(ValueStepRow(1e6), 16);
  EXPECT_TRUE(IsMajor(20, 5));
  EXPECT_TRUE(IsMajor(-20, 5));
  EXPECT_TRUE(IsMajor(45000 + 1.0 / 6, 1.0 / 6));
  EXPECT_FALSE(IsMajor(21, 5));
  EXPECT_EQ(StepDecimals(0.5), 1);
  EXPECT_EQ(StepDecimals(0.05), 2);
  EXPECT_EQ(StepDecimals(1), 1);
  EXPECT_EQ(StepDecimals(50), 1);
  EXPECT_EQ(StepDecimals(0.00005), 5);
  EXPECT_EQ(TraceColour(0), 0x800000u);
  EXPECT_EQ(TraceColour(31), 0x333333u);
  EXPECT_EQ(TraceColour(33), TraceColour(1));
  EXPECT_EQ(TraceColour(21), TraceColour(2));
}

struct TTraceOps {
  std::vector<TPageOp> Moves, Lines, Markers;
};

TTraceOps TraceOf(const TSampleRecord& series, std::int64_t first, std::int64_t last) {
  auto page = FixedPage();
  TGraphRenderer graph;
  DrawTimeGraph(graph, *page);
  const std::size_t from = page->Ops.size();
  graph.DrawTrace(*page, 0x0000FF, first, last, series, 0.25);
  TTraceOps ops;
  for (std::size_t k = from; k < page->Ops.size(); ++k) {
    const TPageOp& op = page->Ops[k];
    if (op.Kind == TPageOpKind::Move) ops.Moves.push_back(op);
    if (op.Kind == TPageOpKind::Line) ops.Lines.push_back(op);
    if (op.Kind == TPageOpKind::Ellipse) ops.Markers.push_back(op);
  }
  return ops;
}

TEST(GraphTrace, PointsInsideAreJoinedAndEdgePointsAreReachedByMoves) {
  // Every half hour from 01:00: x 60.42, 73.38, 86.33, 99.29, 112.25; 22 lies on the plot's top edge.
  const TTraceOps ops = TraceOf(Series(kDay + 1.0 / 24, 1.0 / 48, {19, 20, 21, 22, 20}), 1, 5);
  ASSERT_EQ(ops.Moves.size(), 3u);
  ASSERT_EQ(ops.Lines.size(), 2u);
  EXPECT_NEAR(ops.Moves[0].X1, 60.42, kTol);
  EXPECT_NEAR(ops.Moves[0].Y1, 92.75, kTol);
  EXPECT_NEAR(ops.Lines[0].X2, 73.38, kTol);
  EXPECT_NEAR(ops.Lines[0].Y2, 74.5, kTol);
  EXPECT_NEAR(ops.Lines[1].X2, 86.33, kTol);
  EXPECT_NEAR(ops.Lines[1].Y2, 56.25, kTol);
  EXPECT_NEAR(ops.Moves[1].Y1, 38, kTol);  // on the edge
  EXPECT_NEAR(ops.Moves[2].X1, 112.25, kTol);
  EXPECT_EQ(ops.Lines[0].Pen, (TPenSpec{0x0000FF, TPenStyle::Solid, 12}));
  // Five samples: a marker of ±0.5 mm at every point.
  ASSERT_EQ(ops.Markers.size(), 5u);
  EXPECT_NEAR(ops.Markers[0].X1, 59.92, kTol);
  EXPECT_NEAR(ops.Markers[0].Y2, 93.25, kTol);
}

TEST(GraphTrace, MarkersOnlyForRangesOfTwentySamplesOrFewer) {
  std::vector<double> values(30, 20);
  const TSampleRecord series = Series(kDay + 1.0 / 24, 1.0 / 1440, values);  // 0.43 mm apart
  EXPECT_EQ(TraceOf(series, 1, 20).Markers.size(), 20u);
  EXPECT_EQ(TraceOf(series, 1, 21).Markers.size(), 0u);
  EXPECT_EQ(TraceOf(series, 5, 24).Markers.size(), 20u);
}

TEST(GraphTrace, PointsWithinAThirtiethOfAMillimetreAreThinnedOut) {
  // 0.03 mm apart: the point after a drawn one is skipped, the next (0.06 mm) drawn.
  std::vector<double> values(101, 20);
  const TTraceOps ops = TraceOf(Series(kDay + 1.0 / 24, 0.03 / 622, values), 1, 101);
  EXPECT_EQ(ops.Moves.size(), 1u);
  EXPECT_EQ(ops.Lines.size(), 50u);
  for (std::size_t k = 1; k < ops.Lines.size(); ++k) EXPECT_NEAR(ops.Lines[k].X2 - ops.Lines[k - 1].X2, 0.06, 1e-6);
}

TEST(GraphTrace, RangesSeriesEndsAndTheRightEdge) {
  const TSampleRecord series = Series(kDay + 1.0 / 24, 1.0 / 48, {19, 20, 21, 20});
  // First index 0: the position before the first sample is passed over, the time still advances.
  TTraceOps ops = TraceOf(series, 0, 3);
  ASSERT_EQ(ops.Moves.size(), 1u);
  EXPECT_NEAR(ops.Moves[0].X1, 60.42, kTol);
  EXPECT_EQ(ops.Lines.size(), 2u);
  // The last index stops the trace; so does the end of the series.
  EXPECT_EQ(TraceOf(series, 2, 3).Lines.size(), 1u);
  EXPECT_EQ(TraceOf(series, 1, 1000).Lines.size(), 3u);
  // Nothing for an empty series or an empty range.
  EXPECT_TRUE(TraceOf(Series(kDay, 0.01, {}), 1, 10).Moves.empty());
  ops = TraceOf(series, 3, 2);
  EXPECT_TRUE(ops.Moves.empty() && ops.Lines.empty());
  // Past the plot's right edge the trace stops: from 05:10 only 05:10 and 05:40 are inside.
  ops = TraceOf(Series(kDay + 5.0 / 24 + 10.0 / 1440, 1.0 / 48, {19, 19, 19, 19}), 1, 4);
  EXPECT_EQ(ops.Moves.size(), 1u);
  EXPECT_EQ(ops.Lines.size(), 1u);
}

TEST(GraphTrace, SamplesThatAreNotNumbersBreakTheLine) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TTraceOps ops = TraceOf(Series(kDay + 1.0 / 24, 1.0 / 48, {19, 20, nan, 21, INFINITY, 20, 19}), 1, 7);
  ASSERT_EQ(ops.Moves.size(), 3u);  // the start, and after each gap
  EXPECT_EQ(ops.Lines.size(), 2u);
  for (const TPageOp& op : ops.Moves) EXPECT_TRUE(std::isfinite(op.Y1));
  for (const TPageOp& op : ops.Lines) EXPECT_TRUE(std::isfinite(op.Y1) && std::isfinite(op.Y2));
}

TEST(GraphScatter, MarkersAtTheXValueAndTheYSampleOfTheSameTime) {
  auto page = FixedPage();
  TGraphRenderer graph;
  graph.DrawGraphFrame(*page, "", "", "", false, 20, 30, 190, 130, 0, 10, -1, 1);  // x scale 15.55, y 77.5 / 2
  const TSampleRecord x = Series(kDay, 0.01, {1, 2, 3, 20, 4});
  const TSampleRecord y = Series(kDay + 0.01, 0.01, {0.5, -0.5, 0});  // starts one sample later
  const std::size_t from = page->Ops.size();
  graph.DrawScatter(*page, 0x0000FF, 1, 5, y, x);
  std::vector<TPageOp> markers;
  for (std::size_t k = from; k < page->Ops.size(); ++k)
    if (page->Ops[k].Kind == TPageOpKind::Ellipse) markers.push_back(page->Ops[k]);
  // x sample 1 has no y sample at its time; 2 and 3 do; 20 lies past the right edge and stops.
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_NEAR((markers[0].X1 + markers[0].X2) / 2, 34.5 + 2 * 15.55, kTol);
  EXPECT_NEAR((markers[0].Y1 + markers[0].Y2) / 2, 38 + 38.75 * 0.5, kTol);
  EXPECT_NEAR((markers[1].Y1 + markers[1].Y2) / 2, 38 + 38.75 * 1.5, kTol);
  EXPECT_NEAR(markers[0].X2 - markers[0].X1, 1, kTol);
  EXPECT_EQ(markers[0].Pen.Colour, 0x0000FFu);
}

TEST(GraphLimitLine, DrawnOnlyStrictlyInsideThePlot) {
  struct {
    double Value;
    bool Drawn;
  } cases[] = {{21, true}, {18.01, true}, {22, false}, {18, false}, {30, false}, {NAN, false}};
  for (const auto& c : cases) {
    auto page = FixedPage();
    TGraphRenderer graph;
    DrawTimeGraph(graph, *page);
    const std::size_t before = page->OfKind(TPageOpKind::Line).size();
    graph.DrawLimitLine(*page, 0x0000FF, c.Value);
    const auto lines = page->OfKind(TPageOpKind::Line);
    ASSERT_EQ(lines.size() - before, c.Drawn ? 1u : 0u) << c.Value;
    if (c.Drawn) {
      EXPECT_NEAR(lines.back().Y1, 38 + 18.25 * (22 - c.Value), kTol);
      EXPECT_NEAR(lines.back().X1, 34.5, kTol);
      EXPECT_NEAR(lines.back().X2, 190, kTol);
      EXPECT_EQ(lines.back().Pen, (TPenSpec{0x0000FF, TPenStyle::DashDotDot, 12}));
    }
  }
}

TEST(GraphKey, BoxEntriesLinesAndShortenedTexts) {
  // Key title and entries 8 pt: 4 mm lines, w = 16 × 0.8 = 12.8; box 37.8 × (4 + 2 + 3 × 4 + 1) at
  // the plot's top-right corner less 2 mm: (150.2, 40)-(188, 59).
  auto page = FixedPage();
  TGraphRenderer graph;
  DrawTimeGraph(graph, *page);
  const std::size_t from = page->Ops.size();
  graph.DrawKeyBox(*page, 3);
  graph.AddKeyEntry(*page, "Logger 1", 0x800000, 0.25);
  graph.AddKeyText(*page, "Reference");
  graph.AddKeyEntry(*page, "ABCDEFGHIJKLMNOPQRST", 0x008000, 0.4);
  std::vector<TPageOp> ops(page->Ops.begin() + static_cast<long>(from), page->Ops.end());
  ASSERT_EQ(ops[0].Kind, TPageOpKind::FillRect);
  EXPECT_EQ(ops[0].Brush, (TBrushSpec{0xF0FBFF, true}));
  EXPECT_NEAR(ops[0].X1, 150.2, kTol);
  EXPECT_NEAR(ops[0].Y1, 40, kTol);
  EXPECT_NEAR(ops[0].X2, 188, kTol);
  EXPECT_NEAR(ops[0].Y2, 59, kTol);
  ASSERT_EQ(ops[1].Kind, TPageOpKind::FrameRect);
  EXPECT_EQ(ops[1].Pen, (TPenSpec{0xC0C0C0, TPenStyle::Solid, 5}));
  const TPageOp* key = page->FindText("Key");
  ASSERT_NE(key, nullptr);
  EXPECT_NEAR(key->X1, 152.2, kTol);
  EXPECT_NEAR(key->Y1, 43, kTol);
  EXPECT_TRUE(key->Font.Bold);
  const TPageOp* entry = page->FindText("Logger 1");
  ASSERT_NE(entry, nullptr);
  EXPECT_NEAR(entry->Y1, 49, kTol);
  EXPECT_NEAR(page->FindText("Reference")->Y1, 53, kTol);
  // Twenty letters are 16 mm wide: cut to nearest(20 × 12.8 / 16) = 16 characters.
  const TPageOp* cut = page->FindText("ABCDEFGHIJKLMNOP");
  ASSERT_NE(cut, nullptr);
  EXPECT_NEAR(cut->Y1, 57, kTol);
  std::vector<TPageOp> lines;
  for (const TPageOp& op : ops)
    if (op.Kind == TPageOpKind::Line) lines.push_back(op);
  ASSERT_EQ(lines.size(), 2u);  // the text entry has no line
  EXPECT_NEAR(lines[0].X1, 166, kTol);
  EXPECT_NEAR(lines[0].X2, 186, kTol);
  EXPECT_NEAR(lines[0].Y1, 49 - 4.0 / 3, kTol);
  EXPECT_EQ(lines[0].Pen, (TPenSpec{0x800000, TPenStyle::Solid, 12}));
  EXPECT_EQ(lines[1].Pen, (TPenSpec{0x008000, TPenStyle::Solid, 19}));
}

TEST(GraphKey, AKeyTooLongForThePlotShrinksThenEndsWithTheNumberLeftOut) {
  // The plot of the time graph leaves 111 - 2 - 40 = 69 mm for the box: 4 mm title, 3 mm spacing.
  struct {
    int Entries;
    double FontSize;  // of the entries
    int Shown;        // entries printed (the rest make the "more" line)
  } cases[] = {
      {15, 8, 15},  // 7 + 15 × 4 = 67: fits in 8 pt
      {20, 6, 20},  // 8 pt needs 87, 6.5 pt 72, 6 pt 67
      {30, 6, 19},  // 6 pt needs 97: room for 20 lines of 3 mm, the last one says how many are left out
  };
  for (const auto& c : cases) {
    auto page = FixedPage();
    TGraphRenderer graph;
    DrawTimeGraph(graph, *page);
    const std::size_t from = page->Ops.size();
    graph.DrawKeyBox(*page, c.Entries);
    for (int i = 1; i <= c.Entries; ++i) {
      if (i % 2)
        graph.AddKeyEntry(*page, "L" + std::to_string(i), 0x800000, 0.25);
      else
        graph.AddKeyText(*page, "L" + std::to_string(i));
    }
    std::vector<TPageOp> texts, lines;
    for (std::size_t k = from; k < page->Ops.size(); ++k) {
      const TPageOp& op = page->Ops[k];
      if (op.Kind == TPageOpKind::Text && op.Text != "Key") texts.push_back(op);
      if (op.Kind == TPageOpKind::Line) lines.push_back(op);
    }
    const TPageOp box = page->OfKind(TPageOpKind::FillRect).back();
    EXPECT_LE(box.Y2, 111 - 2 + kTol) << c.Entries;
    const bool more = c.Shown < c.Entries;
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(c.Shown + (more ? 1 : 0))) << c.Entries;
    for (int i = 0; i < c.Shown; ++i) EXPECT_EQ(texts[static_cast<std::size_t>(i)].Text, "L" + std::to_string(i + 1));
    EXPECT_EQ(lines.size(), static_cast<std::size_t>((c.Shown + 1) / 2)) << c.Entries;
    for (const TPageOp& text : texts) {
      EXPECT_EQ(text.Font.Size, c.FontSize) << text.Text;
      EXPECT_LT(text.Y1, box.Y2) << text.Text;
    }
    if (more) {
      EXPECT_EQ(texts.back().Text, "\xE2\x80\xA6 and " + std::to_string(c.Entries - c.Shown) + " more");
    }
  }
}

TEST(GraphKey, ShorteningCountsCharactersNotBytes) {
  auto page = FixedPage();
  page->SetFont("Tahoma", 8);
  struct {
    std::string Text;
    std::string Shown;
  } cases[] = {
      {std::string(16, 'x'), std::string(16, 'x')},  // exactly w: kept
      {std::string(17, 'x'), std::string(16, 'x')},  // nearest(17 × 12.8 / 13.6) = 16
      {"\xc2\xb0\xc2\xb0" + std::string(18, 'y'), "\xc2\xb0\xc2\xb0" + std::string(14, 'y')},  // 20 characters
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TGraphRenderer::ShortenedKeyText(*page, c.Text, 12.8), c.Shown) << c.Text;
}

TEST(GraphFrame, DrawingKeepsThePagesFont) {
  auto page = FixedPage();
  page->SetFont("Tahoma", 10, 0x123456, true);
  TGraphRenderer graph;
  DrawTimeGraph(graph, *page);
  graph.DrawKeyBox(*page, 1);
  graph.AddKeyEntry(*page, "a", 0, 0.25);
  EXPECT_EQ(page->Font(), (TFontSpec{"Tahoma", 10, 0x123456, true}));
}

}  // namespace
}  // namespace qvs
