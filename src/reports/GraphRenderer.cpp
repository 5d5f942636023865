/*
 * Lays out and draws a line graph in a box of a report page, in millimetres. DrawGraphFrame must
 * run first. It fixes the plot rectangle and the x and y ranges in the renderer's geometry, picks
 * grid steps from the time and value tables by how many labels fit, and draws the frame, titles
 * and grids. MapX and MapY then turn data values into page positions for DrawTrace, DrawScatter
 * and DrawLimitLine. DrawKeyBox sizes the key and sets its running state (font, baseline, counts),
 * and each later AddKeyEntry or AddKeyText advances that state by one line. Calls that change the
 * font give the page's font back on return.
 */
#include "reports/GraphRenderer.h"

#include <cmath>

#include "core/DateTime.h"
#include "core/Format.h"
#include "core/FormatDateTime.h"
#include "core/Utf8.h"

namespace qvs {

namespace {

constexpr double S = kOneSecond, M = kOneMinute, H = kOneHour;

const TColour kTraceColours[32] = {
    0x800000, 0xFF00FF, 0x0066FF, 0xFFFF00, 0x800080, 0x000080, 0x808000, 0xFF0000, 0xFFCC00, 0x0000FF, 0x00C000,
    0x33FF00, 0xFFCC99, 0xCC99FF, 0xFF99CC, 0x99CCFF, 0xFF6633, 0xCCCC33, 0x00CC99, 0x6600CC, 0x0099FF, 0x0066FF,
    0x996666, 0x969696, 0x663300, 0x669933, 0x003300, 0x003333, 0x003399, 0x663399, 0x993333, 0x333333,
};

constexpr TColour kFrameColour = 0x800000;
constexpr TColour kGridColour = 0x008080;
constexpr TColour kTickColour = 0x808080;
constexpr TColour kKeyFill = 0xF0FBFF;
constexpr TColour kKeyFrame = 0xC0C0C0;

const TFontSpec kTitleFont{"Tahoma", 12, 0x000000, false};
const TFontSpec kAxisLabelFont{"Tahoma", 12, 0x000000, false};
const TFontSpec kMajorTickFont{"Tahoma", 9, kTickColour, false};
const TFontSpec kMinorXTickFont{"Tahoma", 6, kTickColour, false};
const TFontSpec kMajorYTickFont{"Tahoma", 9, kTickColour, false};
const TFontSpec kMinorYTickFont{"Tahoma", 8, kTickColour, false};
const TFontSpec kDebugFont{"Tahoma", 5, kTickColour, false};
const TFontSpec kKeyTitleFont{"Tahoma", 8, 0x000000, true};
const TFontSpec kKeyEntryFont{"Tahoma", 8, 0x000000, false};

constexpr double kFramePen = 0.1, kMajorGridPen = 0.15, kMinorGridPen = 0.1, kLimitPen = 0.25;

// nearest(v) as a 32-bit count; outside that range the graph cannot be drawn.
std::int32_t NearestCount(double v, const char* what) {
  // The negated range test also catches NaN, which fails every comparison, so a NaN or infinite
  // value ends in the error instead of an undefined cast.
  const double r = std::nearbyint(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0))
    throw EReportError(std::string("Graph ") + what + " out of range: " + Format("%g", {v}));
  return static_cast<std::int32_t>(r);
}

double LineHeightOf(TReportPage& page, const TFontSpec& font) { return page.Metrics().LineHeight(font); }
double WidthOf(TReportPage& page, const TFontSpec& font, std::string_view text) {
  return page.Metrics().TextWidth(font, text);
}

// A finite limit pair: a limit that is not a number takes the other one, both missing give 0.
void FiniteRange(double& lo, double& hi) {
  const bool a = std::isfinite(lo), b = std::isfinite(hi);
  if (a && b && std::isfinite(hi - lo)) return;
  // For example, lo = -1e308 and hi = 1e308 make hi - lo overflow to infinity, so both become
  // -5e307 + 5e307 = 0; halving each end before adding keeps the sum finite.
  if (a && b) {  // finite ends whose difference overflows: the middle
    lo = hi = lo / 2 + hi / 2;
  } else if (a) {
    // For example, lo = 3 and hi = NaN give 3..3; DrawGraphFrame later widens such a zero span to
    // its smallest span.
    hi = lo;
  } else if (b) {
    lo = hi;
  } else {
    lo = hi = 0;
  }
}

// Keeps the page's font across a drawing call.
class TFontKeeper {
 public:
  // The push in the constructor is matched by the pop in the destructor, so the font comes back on
  // every return, including when a drawing call throws. Copying is deleted so that one push never
  // gets two pops.
  explicit TFontKeeper(TReportPage& page) : Page(page) { Page.PushFont(); }
  ~TFontKeeper() { Page.PopFont(); }
  TFontKeeper(const TFontKeeper&) = delete;
  TFontKeeper& operator=(const TFontKeeper&) = delete;

 private:
  TReportPage& Page;
};

// Grid positions ceil(min / step) × step + k × step strictly between min and max. Each position is
// computed from its index rather than by adding steps, so rounding does not pile up into a line on
// the frame at either end; a position within a millionth of a step of an end counts as that end.
// The lines are counted first, so a step too small to move the value is an error, not an endless loop.
template <typename TVisit>
void ForGridPositions(double minimum, double maximum, double step, TVisit visit) {
  // A zero, negative or NaN step draws nothing.
  if (!(step > 0)) return;
  const double first = std::ceil(minimum / step);
  // Example: minimum 0.3, maximum 1.0, step 0.2 give first = ceil(1.5) = 2 and count = floor(5) -
  // 2 + 1 = 4, so the candidates are 0.4, 0.6, 0.8 and 1.0. The last one is within a millionth of
  // a step of the maximum and is skipped as the frame.
  const double count = std::floor(maximum / step) - first + 1;
  // A maximum below the minimum gives a negative count, and NaN limits fail the test; either draws
  // nothing.
  if (!(count >= 0)) return;
  if (count > 2147483647.0) throw EReportError("Graph grid line count out of range: " + Format("%g", {count}));
  const double near = step * 1e-6;
  const auto n = static_cast<std::int32_t>(count);
  for (std::int32_t k = 0; k < n; ++k) {
    const double x = (first + k) * step;
    if (x > minimum + near && x < maximum - near) visit(x);
  }
}

// The pen of a grid line: a major line dash-dot, the others dotted and thinner.
void UseGridPen(TReportPage& page, bool major) {
  // Both kinds of line share one colour and differ only in dash pattern and width.
  page.SetPen(kGridColour, major ? TPenStyle::DashDot : TPenStyle::Dot,
              TReportPage::PenWidthOf(major ? kMajorGridPen : kMinorGridPen));
}

}  // namespace

// Each row pairs a grid spacing with the spacing of the major lines, in days. Rows are ordered by
// growing grid step, which the first-match search in TimeStepRow relies on.
const TTimeStep kTimeSteps[kTimeStepCount] = {
    {0.5 * S, 2 * S}, {0.5 * S, 5 * S}, {1 * S, 10 * S},  {1 * S, 15 * S}, {2 * S, 30 * S}, {5 * S, 1 * M},
    {10 * S, 2 * M},  {15 * S, 5 * M},  {30 * S, 15 * M}, {1 * M, 30 * M}, {2 * M, 1 * H},  {5 * M, 2 * H},
    {15 * M, 3 * H},  {30 * M, 4 * H},  {1 * H, 6 * H},   {2 * H, 12 * H}, {3 * H, 1},      {4 * H, 2},
    {6 * H, 5},       {12 * H, 10},     {1, 20},          {2, 30},         {5, 90},
};

// Each row pairs a grid spacing, a major spacing and the largest y span it serves. Grid and
// SpanLimit both grow down the table, so the first-match searches pick the smallest step that
// fits.
const TValueStep kValueSteps[kValueStepCount] = {
    {0.00005, 0.0002, 0.001},
    {0.0001, 0.0005, 0.002},
    {0.0002, 0.001, 0.005},
    {0.0005, 0.002, 0.01},
    {0.001, 0.005, 0.02},
    {0.002, 0.01, 0.05},
    {0.005, 0.02, 0.1},
    {0.01, 0.05, 0.2},
    {0.02, 0.1, 0.5},
    {0.05, 0.2, 1},
    {0.1, 0.5, 2},
    {0.2, 1, 5},
    {0.5, 2, 10},
    {1, 5, 20},
    {2, 10, 50},
    {5, 20, 100},
    {10, 50, 200},
};

// The double modulo keeps negative indexes in range: i = -1 gives (-1 + 32) % 32 = 31, and i = 33
// gives 1.
TColour TraceColour(int i) { return kTraceColours[((i % 32) + 32) % 32]; }

int TimeStepRow(double span, std::int32_t n) {
  // Example: a span of 1 day with n = 10 gives 2.4 hours per label. The first grid step above that
  // is 3 hours (row 16), whose major lines fall once a day.
  const double per = span / n;
  for (int r = 0; r < kTimeStepCount; ++r)
    if (kTimeSteps[r].Grid > per) return r;
  return kTimeStepCount - 1;
}

int NumericStepRow(double span, std::int32_t n) {
  const double per = span / n;
  for (int r = 0; r < kValueStepCount; ++r)
    if (kValueSteps[r].Grid > per) return r;
  return kValueStepCount - 1;
}

int ValueStepRow(double span) {
  // Example: a span of 3 picks the first row with SpanLimit 5, which has a grid of 0.2 and majors
  // every 1.
  for (int r = 0; r < kValueStepCount; ++r)
    if (kValueSteps[r].SpanLimit > span) return r;
  return kValueStepCount - 1;
}

bool IsMajor(double x, double major) {
  // The 0.0001 added before taking the fraction catches quotients that land just under a whole
  // number. For example, x = 1.0 with major 0.5 gives 2.0001, whose fraction 0.0001 is major,
  // while x = 0.75 gives 1.5001, which is not.
  const double v = std::fabs(x / major) + 0.0001;
  return v - std::floor(v) < 0.001;
}

int StepDecimals(double step) {
  // Examples: step 0.05 gives trunc(1.30093) + 1 = 2, step 0.1 gives trunc(0.9999) + 1 = 1, and
  // step 20 gives 0, which the floor below raises to 1.
  const int d = static_cast<int>(std::trunc(-(std::log10(step) + 0.0001))) + 1;
  return d < 1 ? 1 : d;
}

TGraphRenderer::TGraphRenderer(TFormatSettings formats, bool graphDebug)
    : Formats(std::move(formats)), GraphDebug(graphDebug) {}

// This is unguarded; the time grid and the traces use it, and the smallest span set by
// DrawGraphFrame keeps XSpan above zero.
double TGraphRenderer::MapX(double x) const { return (x - G.XMinimum) * G.XScale + G.PlotLeft; }

double TGraphRenderer::GuardedMapX(double x) const { return G.XScale > 0.001 ? MapX(x) : 0; }

// Page y grows downward, so YMaximum maps to PlotTop and YMinimum maps to PlotBottom.
double TGraphRenderer::MapY(double y) const { return G.YScale > 0.001 ? G.YScale * (G.YMaximum - y) + G.PlotTop : 0; }

void TGraphRenderer::DrawGraphFrame(TReportPage& page, std::string_view title, std::string_view xLabel,
                                    std::string_view yLabel, bool timeAxis, double boxLeft, double boxTop,
                                    double boxRight, double boxBottom, double xMinimum, double xMaximum,
                                    double yMinimum, double yMaximum) {
  TFontKeeper keeper(page);
  TimeAxis = timeAxis;

  const double lhTitle = LineHeightOf(page, kTitleFont);
  const double lhXLabel = LineHeightOf(page, kAxisLabelFont);
  // A time axis reserves two tick lines below the plot, one for the time and one for the date.
  const double lhTick = LineHeightOf(page, kMajorTickFont) * (timeAxis ? 2 : 1);
  const double lhYLabel = LineHeightOf(page, kAxisLabelFont);
  // The width of this sample label sets the room kept for y tick labels.
  const double yTickWidth = WidthOf(page, kMajorYTickFont, "12.34");

  // From the box's left edge come the rotated y label line, a 2 mm gap, the tick label column and
  // a 2 mm gap. The bottom likewise keeps the x label line, the tick band and two 2 mm gaps.
  G.PlotLeft = boxLeft + lhYLabel + 2 + yTickWidth + 2;
  G.PlotTop = boxTop + lhTitle + 2;
  G.PlotRight = boxRight;
  G.PlotBottom = boxBottom - lhXLabel - 2 - lhTick - 2;
  G.PlotWidth = G.PlotRight - G.PlotLeft;
  G.PlotHeight = G.PlotBottom - G.PlotTop;

  // Limits are made finite before any span is taken from them.
  FiniteRange(xMinimum, xMaximum);
  FiniteRange(yMinimum, yMaximum);

  G.XMinimum = xMinimum;
  G.XSpan = xMaximum - xMinimum;
  const double smallestX = timeAxis ? kOneMinute : 0.1;
  // The x range keeps its minimum and grows to the right. With a time axis, a span under one
  // minute becomes one minute.
  if (G.XSpan <= smallestX) G.XSpan = smallestX;
  G.XMaximum = G.XMinimum + G.XSpan;
  G.XScale = G.PlotWidth / G.XSpan;

  G.YSpan = yMaximum - yMinimum;
  // The y range is widened about its centre. For example, 5..5 becomes 4.995..5.005.
  if (G.YSpan <= 0.01) G.YSpan = 0.01;
  const double centre = (yMaximum + yMinimum) / 2;
  G.YMinimum = centre - G.YSpan / 2;
  G.YMaximum = G.YMinimum + G.YSpan;
  G.YScale = G.PlotHeight / G.YSpan;

  page.SetPen(kFrameColour, TPenStyle::Solid, TReportPage::PenWidthOf(kFramePen));
  page.FrameRect(G.PlotLeft, G.PlotTop, G.PlotRight, G.PlotBottom);

  const double middle = (G.PlotLeft + G.PlotRight) / 2;
  page.SetFont(kTitleFont);
  // The title baseline sits one title line below the box top and is centred over the plot rather
  // than the whole box.
  page.TextAt(middle, boxTop + lhTitle, title, TTextAlign::Centre);
  page.SetFont(kAxisLabelFont);
  page.TextAt(middle, boxBottom, xLabel, TTextAlign::Centre);
  page.TextRotatedAt(boxLeft + lhYLabel, (G.PlotTop + G.PlotBottom) / 2, yLabel, TTextAlign::Centre);

  if (timeAxis) {
    // This is the number of sample labels, each followed by a 3 mm gap, that fit across the plot.
    // The step row then picks the first grid step greater than span / LabelCount, so the labels do
    // not crowd.
    LabelCount = NearestCount(G.PlotWidth / (WidthOf(page, kMajorTickFont, "00:00") + 3), "label count");
    TimeGrid(page);
  } else {
    LabelCount = NearestCount(G.PlotWidth / (WidthOf(page, kMajorTickFont, "-100.0") + 3), "label count");
    NumericGrid(page);
  }
  // The y axis is always numeric, and its step depends on the y span alone.
  ValueGrid(page);
}

void TGraphRenderer::TimeGrid(TReportPage& page) {
  const TTimeStep step = kTimeSteps[TimeStepRow(G.XSpan, LabelCount)];
  const double lh = LineHeightOf(page, kMajorTickFont);
  // Lines closer than a minute show their seconds (and closer than a second their milliseconds),
  // so that neighbouring labels differ; such a line is at midnight only at 00:00:00.
  const bool seconds = step.Grid < kOneMinute, milliseconds = step.Grid < kOneSecond;
  const char* const timeFormat = milliseconds ? "hh:nn:ss.zzz" : seconds ? "hh:nn:ss" : "hh:nn";
  // A date is left out where it would overlap the date before it (dates are wider than the
  // time labels the line spacing is chosen for); the first date is always printed.
  constexpr double kDateGap = 1;
  // These hold the right end of the last printed date, for the overlap test below.
  bool datePrinted = false;
  double dateRight = 0;
  ForGridPositions(G.XMinimum, G.XMaximum, step.Grid, [&](double x) {
    const bool major = IsMajor(x, step.Major);
    UseGridPen(page, major);
    page.SetFont(major ? kMajorTickFont : kMinorXTickFont);
    const double mx = MapX(x);
    page.MoveTo(mx, G.PlotTop);
    page.LineTo(mx, G.PlotBottom);
    // The time goes on the first tick line and the date on the second.
    page.TextAt(mx, G.PlotBottom + lh, FormatDateTime(timeFormat, x, Formats), TTextAlign::Centre);
    const TTimeParts time = DecodeTime(x);
    const bool midnight =
        time.Hour == 0 && time.Minute == 0 && (!seconds || (time.Second == 0 && time.Millisecond == 0));
    if (midnight || !datePrinted) {
      page.SetFont(kMajorTickFont);
      const std::string date = FormatDateTime("dd-mm-yy", x, Formats);
      const double half = page.TextWidth(date) / 2;
      // Example: with the previous date ending at 40 mm and a date 12 mm wide on a line at 45 mm,
      // its left end at 39 mm is less than 41 mm, so the date is skipped.
      if (!datePrinted || mx - half >= dateRight + kDateGap) {
        page.TextAt(mx, G.PlotBottom + 2 * lh, date, TTextAlign::Centre);
        datePrinted = true;
        dateRight = mx + half;
      }
    }
    if (GraphDebug) {
      page.SetFont(kDebugFont);
      // The debug value goes on a third line, below the band that DrawGraphFrame reserves.
      page.TextAt(mx, G.PlotBottom + 3 * lh, Format("%1.5f", {x}, Formats), TTextAlign::Centre);
    }
  });
}

void TGraphRenderer::NumericGrid(TReportPage& page) {
  // A numeric x axis takes its step from the value table by label count, as the time axis does
  // from the time table.
  const TValueStep step = kValueSteps[NumericStepRow(G.XSpan, LabelCount)];
  ForGridPositions(G.XMinimum, G.XMaximum, step.Grid, [&](double x) {
    const bool major = IsMajor(x, step.Major);
    UseGridPen(page, major);
    page.SetFont(major ? kMajorTickFont : kMinorXTickFont);
    const double mx = GuardedMapX(x);
    page.MoveTo(mx, G.PlotTop);
    page.LineTo(mx, G.PlotBottom);
    // Numeric x labels always use two decimals, whatever the step.
    page.TextAt(mx, G.PlotBottom + page.LineHeight(), Format("%1.2f", {x}, Formats), TTextAlign::Centre);
  });
}

void TGraphRenderer::ValueGrid(TReportPage& page) {
  const TValueStep step = kValueSteps[ValueStepRow(G.YSpan)];
  // The %% escape leaves a literal %, so StepDecimals = 2 builds "%1.2f".
  const std::string majorFormat = Format("%%1.%df", {StepDecimals(step.Major)});
  const std::string minorFormat = Format("%%1.%df", {StepDecimals(step.Grid)});
  ForGridPositions(G.YMinimum, G.YMaximum, step.Grid, [&](double y) {
    const bool major = IsMajor(y, step.Major);
    UseGridPen(page, major);
    page.SetFont(major ? kMajorYTickFont : kMinorYTickFont);
    const double my = MapY(y);
    page.MoveTo(G.PlotLeft, my);
    page.LineTo(G.PlotRight, my);
    // Labels are right-aligned 2 mm left of the plot. The baseline is moved down 0.3 of a line so
    // that the text sits centred on its grid line.
    page.TextAt(G.PlotLeft - 2, my + 0.3 * page.LineHeight(), Format(major ? majorFormat : minorFormat, {y}, Formats),
                TTextAlign::Right);
  });
}

void TGraphRenderer::DrawTrace(TReportPage& page, TColour colour, std::int64_t first, std::int64_t last,
                               const TSampleRecord& series, double thickness) {
  page.SetPen(colour, TPenStyle::Solid, TReportPage::PenWidthOf(thickness));
  const std::int64_t m = last - first + 1;
  // The marker choice counts the requested range, not the samples actually drawn.
  const bool markers = m <= 20;
  const std::int64_t count = series.Count();
  // A 1-based first gives the 0-based index first - 1, and t is that sample's time. Clamping to -1
  // makes the loop's first pass skip ahead to index 0 at StartTime.
  std::int64_t i = first - 1;
  if (i < -1) i = -1;  // positions before the series draw nothing: start just before its first sample
  TDateTime t = series.StartTime + static_cast<double>(i) * series.SamplePeriod;
  bool havePrevious = false, broken = false;
  double px = 0, py = 0;
  auto inside = [&](double x, double y) {
    return x > G.PlotLeft && x < G.PlotRight && y > G.PlotTop && y < G.PlotBottom;
  };
  for (;; t += series.SamplePeriod, ++i) {
    if (i < 0) continue;
    // Index last - 1 is the 1-based sample last, so the loop stops after it or at the end of the
    // series.
    if (i >= count || i >= last) break;
    const double x = MapX(t);
    // Once a sample maps past the plot's right edge, the trace ends.
    if (x > G.PlotRight) break;
    const double y = MapY(series[static_cast<int>(i)]);
    if (!std::isfinite(x) || !std::isfinite(y)) {
      broken = true;  // a gap: the next point is reached by a move
      continue;
    }
    if (!havePrevious) {
      page.MoveTo(x, y);
    } else {
      // Points no more than 0.05 mm right of the last kept point are dropped. A dropped point
      // leaves broken as it was, so a gap still forces a move at the next kept point.
      if (!(x - px > 0.05)) continue;
      // A segment is drawn only when both of its ends lie strictly inside the plot; otherwise the
      // pen only moves, so no line crosses the frame.
      if (!broken && inside(x, y) && inside(px, py))
        page.LineTo(x, y);
      else
        page.MoveTo(x, y);
    }
    // Each marker is a circle 1 mm across, centred on the point.
    if (markers) page.Ellipse(x - 0.5, y - 0.5, x + 0.5, y + 0.5);
    havePrevious = true;
    broken = false;
    px = x;
    py = y;
  }
}

void TGraphRenderer::DrawScatter(TReportPage& page, TColour colour, std::int64_t first, std::int64_t last,
                                 const TSampleRecord& ySeries, const TSampleRecord& xSeries, double thickness) {
  page.SetPen(colour, TPenStyle::Solid, TReportPage::PenWidthOf(thickness));
  std::int64_t i = first - 1;
  if (i < -1) i = -1;
  // The loop keeps t at the time of x sample i, using the same 1-based to 0-based scheme as
  // DrawTrace.
  TDateTime t = xSeries.StartTime + static_cast<double>(i) * xSeries.SamplePeriod;
  for (; i < xSeries.Count() && i < last; ++i, t += xSeries.SamplePeriod) {
    if (i < 0) continue;
    const double x = GuardedMapX(xSeries[static_cast<int>(i)]);
    if (x > G.PlotRight) break;
    // The y value is the y series' sample at the x sample's time. X samples whose time falls
    // outside the y series are skipped.
    const std::int32_t j = ySeries.IndexOfTime(t);
    if (j < 0 || j >= ySeries.Count()) continue;
    const double y = MapY(ySeries[j]);
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    page.Ellipse(x - 0.5, y - 0.5, x + 0.5, y + 0.5);
  }
}

void TGraphRenderer::DrawLimitLine(TReportPage& page, TColour colour, double value) {
  page.SetPen(colour, TPenStyle::DashDotDot, TReportPage::PenWidthOf(kLimitPen));
  const double y = MapY(value);
  // A limit on the frame or outside the plot draws nothing.
  if (G.PlotTop < y && y < G.PlotBottom) {
    page.MoveTo(G.PlotLeft, y);
    page.LineTo(G.PlotRight, y);
  }
}

void TGraphRenderer::DrawKeyBox(TReportPage& page, std::int64_t entryCount) {
  TFontKeeper keeper(page);
  const double lhb = LineHeightOf(page, kKeyTitleFont);
  // The text column is as wide as sixteen M's in the 8 pt entry font, whatever font the entries
  // end up using.
  KeyWidth = WidthOf(page, kKeyEntryFont, "MMMMMMMMMMMMMMMM");
  const double right = G.PlotRight - 2, top = G.PlotTop + 2;
  // The box stays inside the plot, 2 mm above its bottom as it is 2 mm below its top. Entries that
  // do not fit get a smaller font, half a point at a time down to kSmallestKeyFont; when they still
  // do not fit, the key shows as many as it can and then a line "… and N more".
  const double room = G.PlotBottom - 2 - top;
  // A negative count is treated as no entries.
  const std::int64_t entries = entryCount > 0 ? entryCount : 0;
  auto heightFor = [&](double lineHeight, std::int64_t lines) {
    // The height is the title line, two 1 mm gaps, the entry lines and a 1 mm bottom margin.
    return lhb + 1 + 1 + static_cast<double>(lines) * lineHeight + 1;
  };
  KeyFont = kKeyEntryFont;
  while (KeyFont.Size > kSmallestKeyFont && heightFor(LineHeightOf(page, KeyFont), entries) > room) KeyFont.Size -= 0.5;
  KeyLineHeight = LineHeightOf(page, KeyFont);
  KeyShown = entries;
  KeyAdded = 0;
  std::int64_t lines = entries;
  // Example: with room 30, a title line of 4 and an entry line of 3, heightFor(0) is 7 and fit is
  // floor(23 / 3) = 7 lines. That gives 6 entries and the "more" line. The KeyLineHeight > 0 test
  // avoids a division by zero.
  if (heightFor(KeyLineHeight, entries) > room && KeyLineHeight > 0) {
    const double fit = std::floor((room - heightFor(KeyLineHeight, 0)) / KeyLineHeight);
    // When not even one line fits, one line is still kept and KeyShown becomes 0, so the first
    // entry's place shows the "more" line.
    lines = fit >= 1 ? static_cast<std::int64_t>(fit) : 1;  // at least the "more" line
    KeyShown = lines - 1;
  }
  const double height = heightFor(KeyLineHeight, lines);
  // The width is a 2 mm margin, the text column, a 1 mm gap, the 20 mm sample line and a 2 mm
  // margin, matching the positions used in AddKeyEntry.
  const double width = KeyWidth + 2 + 1 + 20 + 2;
  KeyLeft = right - width;
  page.SetBrush(kKeyFill);
  page.FillRect(KeyLeft, top, right, top + height);
  page.SetPen(kKeyFrame, TPenStyle::Solid, TReportPage::PenWidthOf(kFramePen));
  page.FrameRect(KeyLeft, top, right, top + height);
  page.SetFont(kKeyTitleFont);
  const double keyBaseline = top + 1 + 0.5 * lhb;
  page.TextAt(KeyLeft + 2, keyBaseline, "Key");
  // The first entry's baseline is one and a half title lines below the title's baseline.
  KeyBaseline = keyBaseline + 1.5 * lhb;
  KeyEntries = entries;
}

bool TGraphRenderer::KeyLineShown(TReportPage& page) {
  // KeyAdded counts every entry, whether it is shown or not.
  const std::int64_t index = KeyAdded++;
  if (KeyShown >= KeyEntries || index < KeyShown) return true;
  // Example: with 10 entries and 6 shown, calls 0 to 5 are shown, call 6 prints "… and 4 more" and
  // calls 7 to 9 print nothing.
  if (index == KeyShown) {
    KeyLine(page, "\xE2\x80\xA6 and " + std::to_string(KeyEntries - KeyShown) + " more");
    KeyBaseline += KeyLineHeight;
  }
  return false;
}

std::string TGraphRenderer::ShortenedKeyText(TReportPage& page, std::string_view text, double w) {
  const double width = page.TextWidth(text);
  // The negated test also returns the text unchanged when the width is NaN.
  if (!(width > w)) return std::string(text);
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Characters are counted by code point, so a multibyte UTF-8 character counts once.
    NextCodePoint(text, i);
    ++length;
  }
  // The cut assumes evenly wide characters. Example: 20 characters 50 mm wide in a 30 mm column
  // keep nearbyint(20 × 30 / 50) = 12, which may still be slightly wider or narrower than w.
  const double keep = std::nearbyint(static_cast<double>(length) * w / width);
  return LeadingCharacters(text, keep > 0 ? static_cast<std::size_t>(keep) : 0);
}

void TGraphRenderer::KeyLine(TReportPage& page, std::string_view text) {
  page.SetFont(KeyFont);
  page.TextAt(KeyLeft + 2, KeyBaseline, ShortenedKeyText(page, text, KeyWidth));
}

void TGraphRenderer::AddKeyEntry(TReportPage& page, std::string_view text, TColour colour, double thickness) {
  TFontKeeper keeper(page);
  if (!KeyLineShown(page)) return;
  KeyLine(page, text);
  page.SetPen(colour, TPenStyle::Solid, TReportPage::PenWidthOf(thickness));
  // The sample line starts 1 mm after the text column and sits a third of a line above the
  // baseline, level with the middle of the text.
  const double x = KeyLeft + 2 + KeyWidth + 1, y = KeyBaseline - KeyLineHeight / 3;
  page.MoveTo(x, y);
  page.LineTo(x + 20, y);
  KeyBaseline += KeyLineHeight;
}

void TGraphRenderer::AddKeyText(TReportPage& page, std::string_view text) {
  TFontKeeper keeper(page);
  if (!KeyLineShown(page)) return;
  KeyLine(page, text);
  KeyBaseline += KeyLineHeight;
}

}  // namespace qvs
