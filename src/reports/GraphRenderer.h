#pragma once
// The graph engine of the reports: a line graph drawn into a box of a report page, with its frame,
// title, axis labels, grid lines and tick labels chosen from fixed step tables, sample traces, limit
// lines, scatter points and a key box. Everything is in millimetres on the page.
//
// The geometry set by DrawGraphFrame serves every later call until the next frame, so a graph's
// frame is drawn before its traces, limit lines, scatter points and key.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/FormatSettings.h"
#include "core/SampleRecord.h"
#include "reports/ReportPage.h"

namespace qvs {

// The colour of the i-th logger trace (the table repeats every 32 loggers).
TColour TraceColour(int i);

struct TTimeStep {
  double Grid;   // days
  double Major;  // days
};
struct TValueStep {
  double Grid;
  double Major;
  double SpanLimit;
};
inline constexpr int kTimeStepCount = 23;
inline constexpr int kValueStepCount = 17;
extern const TTimeStep kTimeSteps[kTimeStepCount];
extern const TValueStep kValueSteps[kValueStepCount];

// The row of the time step table for a span shown with about n labels: the first whose grid step
// is greater than span / n, else the last.
int TimeStepRow(double span, std::int32_t n);
// The same rule on the value step table (a numeric x axis).
int NumericStepRow(double span, std::int32_t n);
// The row for a y span: the first whose span limit is greater than the span, else the last.
int ValueStepRow(double span);
// A grid position is major when frac(|x / major| + 0.0001) < 0.001.
bool IsMajor(double x, double major);
// Decimals of a step's labels: max(trunc(-(log10 d + 0.0001)) + 1, 1).
int StepDecimals(double step);

struct TGraphGeometry {
  double PlotLeft = 0, PlotTop = 0, PlotRight = 0, PlotBottom = 0;
  double PlotWidth = 0, PlotHeight = 0;
  double XMinimum = 0, XSpan = 0, XMaximum = 0, XScale = 0;
  double YMinimum = 0, YSpan = 0, YMaximum = 0, YScale = 0;
};

class TGraphRenderer {
 public:
  // Time labels use the settings' time separator; graphDebug adds each time grid line's value
  // under the time axis.
  explicit TGraphRenderer(TFormatSettings formats = TFormatSettings::Invariant(), bool graphDebug = false);

  // Lays out and draws the frame, the labels and the grid, and sets the geometry. Limits that are
  // not finite numbers are replaced: by the other limit when it is finite, else by 0.
  void DrawGraphFrame(TReportPage& page, std::string_view title, std::string_view xLabel, std::string_view yLabel,
                      bool timeAxis, double boxLeft, double boxTop, double boxRight, double boxBottom, double xMinimum,
                      double xMaximum, double yMinimum, double yMaximum);

  double MapX(double x) const;
  // 0 when the x scale is not above 0.001 mm per unit.
  double GuardedMapX(double x) const;
  // 0 when the y scale is not above 0.001 mm per unit.
  double MapY(double y) const;

  // Samples first..last (1-based) of a series against time, thinned to points more than 0.05 mm
  // apart, with markers when the range holds 20 samples or fewer. Samples that are not finite
  // numbers are left out and break the line.
  void DrawTrace(TReportPage& page, TColour colour, std::int64_t first, std::int64_t last, const TSampleRecord& series,
                 double thickness);
  // Markers at (x sample, the y sample at the x sample's time) for x samples first..last (1-based).
  void DrawScatter(TReportPage& page, TColour colour, std::int64_t first, std::int64_t last,
                   const TSampleRecord& ySeries, const TSampleRecord& xSeries, double thickness = 0.25);
  // A horizontal line at a y value, only when it lies inside the plot.
  void DrawLimitLine(TReportPage& page, TColour colour, double value);

  // The key box over the plot's top-right corner for a number of entries; entries follow it. The
  // box stays inside the plot: entries that do not fit in 8 pt get a smaller font (down to 6 pt),
  // and when they still do not fit, the last line the box has room for reads "… and N more" and
  // the entries after it are left out.
  void DrawKeyBox(TReportPage& page, std::int64_t entryCount);
  void AddKeyEntry(TReportPage& page, std::string_view text, TColour colour, double thickness);
  void AddKeyText(TReportPage& page, std::string_view text);
  // A key text as it is printed: cut to nearest(length × w / width) characters when wider than w.
  static std::string ShortenedKeyText(TReportPage& page, std::string_view text, double w);

  const TGraphGeometry& Geometry() const { return G; }

 private:
  void TimeGrid(TReportPage& page);
  void NumericGrid(TReportPage& page);
  void ValueGrid(TReportPage& page);
  void KeyLine(TReportPage& page, std::string_view text);
  // Counts an entry of the key: false when it is left out (after printing the "more" line in its
  // place when it is the first one left out).
  bool KeyLineShown(TReportPage& page);

  TFormatSettings Formats;
  bool GraphDebug;
  bool TimeAxis = true;
  TGraphGeometry G;
  std::int32_t LabelCount = 0;
  // The key being filled.
  double KeyLeft = 0, KeyBaseline = 0, KeyWidth = 0, KeyLineHeight = 0;
  static constexpr double kSmallestKeyFont = 6;  // points
  TFontSpec KeyFont{"Tahoma", 8, 0x000000, false};
  std::int64_t KeyEntries = 0, KeyShown = 0, KeyAdded = 0;
};

}  // namespace qvs
