/*
 * Draws one quantity's graphs onto the report page. TQuantityView gathers that quantity's texts,
 * options, results and per-entry accessors, so one drawing path serves both temperature and
 * humidity. The traces graphs come first: each fills a section and holds up to the configured
 * number of loggers, with the reference, the mean, the limit lines and a key, and enough of them
 * are drawn to cover every logger that holds the quantity. Separate graphs of the mean, reference,
 * spread, variance and standard deviation follow on pages of their own. For a single logger
 * against a reference, the error over time and against the reference value come last.
 */
#include "reports/SummaryGraphs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/Format.h"
#include "core/Statistics.h"
#include "core/TextForms.h"
#include "reports/GraphRenderer.h"

namespace qvs {
namespace {

constexpr TColour kReferenceColour = 0x008000;
constexpr TColour kMeanColour = 0xFF00FF;
constexpr TColour kAcrossSamplesColour = 0xFF00FF;  // spread, variance and standard deviation graphs
constexpr TColour kErrorColour = 0x0000FF;
constexpr TColour kUpperLimitColour = 0x0000FF;
constexpr TColour kLowerLimitColour = 0xFF0000;

// The texts of one quantity's graphs.
struct TGraphTexts {
  // The first four are titles of the traces graph, chosen by whether the reference, the mean, both
  // or neither are drawn.
  const char* TracesWithMeanAndReference;
  const char* TracesWithReference;
  const char* TracesWithMean;
  const char* TracesAlone;
  const char* TracesY;
  const char* MeanTitle;
  const char* MeanY;
  const char* ReferenceTitle;  // "%s": the reference's long description
  const char* ReferenceY;
  const char* SpreadTitle;
  const char* SpreadY;
  const char* VarianceTitle;
  const char* VarianceY;
  const char* SDTitle;
  const char* SDY;
  const char* ErrorTitle;
  const char* ErrorY;
  const char* ScatterTitle;
  const char* ScatterX;
  const char* ScatterY;
};

// Aggregate initialisation is positional, so these twenty texts must stay in the field order of
// TGraphTexts.
const TGraphTexts kTemperatureTexts{
    "Temperature - All logger traces, Mean and Reference",
    "Temperature - All logger traces and Reference",
    "Temperature - All logger traces and Mean",
    "Temperature - All logger traces",
    "Temperature (\xC2\xB0" "C)",
    "Temperature - Mean Across Samples",
    "Temperature Mean (\xC2\xB0" "C)",
    "Temperature - Reference (%s)",
    "Temperature (\xC2\xB0" "C)",
    "Temperature - Spread Across Samples",
    "Temperature Spread (\xC2\xB0" "C)",
    "Temperature - Variance Across Samples",
    "Temperature Variance (\xC2\xB0" "C)",
    "Temperature - Standard Deviation Across Samples",
    "Temperature Standard Deviation (\xC2\xB0" "C)",
    "Temperature - Error",
    "Temperature Error (\xC2\xB0" "C)",
    "Temperature - Error vs. Temperature",
    "Reference Temperature (\xC2\xB0" "C)",
    "Temperature Error (\xC2\xB0" "C)",
};

const TGraphTexts kHumidityTexts{
    "Humidity - All logger traces, Mean and Reference",
    "Humidity - All logger traces and Reference",
    "Humidity - All logger traces and Mean",
    "Humidity - All logger traces",
    "Humidity (%RH)",
    "Humidity - Mean Across Samples",
    "Humidity Mean (%RH)",
    "Humidity - Reference (%s)",
    "Humidity  (%RH)",
    "Humidity - Spread Across Samples",
    "Humidity Spread (%RH)",
    "Humidity - Variance Across Samples",
    "Humidity Variance (%RH)",
    "Humidity - Standard Deviation Across Samples",
    "Humidity Standard Deviation (%RH)",
    "Humidity - Error",
    "Humidity Error (%RH)",
    "Humidity - Error vs. Humidity",
    "Reference Humidity (%RH)",
    "Humidity Error (%RH)",
};

// The options and series of one quantity, read in one place so the drawing below is the same for
// both.
struct TQuantityView {
  bool Temperature;
  // Texts and Results refer into constants and the context, so a view must not outlive the context
  // it was made from.
  const TGraphTexts& Texts;
  TQuantityResults& Results;
  // Compared with rdsNone, rdsLogger and rdsCSV to decide whether a reference is drawn and how its
  // key reads.
  std::uint8_t ReferenceKind;
  int Count;
  bool AxisLimits, SpanEnable;
  double Span, LowerPlot, UpperPlot;
  double UpperLimit, LowerLimit;
  bool ScatterOption;

  bool Uses(const TQVSDataSet& e) const { return Temperature ? e.UsesTemperature() : e.UsesHumidity(); }
  const TSampleRecord& Series(const TQVSDataSet& e) const {
    return Temperature ? e.TemperatureSeries : e.HumiditySeries;
  }
  std::int32_t First(const TQVSDataSet& e) const { return Temperature ? e.TemperatureFirst : e.HumidityFirst; }
  std::int32_t Last(const TQVSDataSet& e) const { return Temperature ? e.TemperatureLast : e.HumidityLast; }
};

// The braced values fill TQuantityView in field order, so both returns must list them in the same
// order as the struct.
TQuantityView ViewOf(TQVSContext& ctx, bool temperature) {
  const TProjectOptions& o = ctx.Options;
  if (temperature)
    return {true,
            kTemperatureTexts,
            ctx.Results.Temperature,
            o.TemperatureReference.Source,
            ctx.DataFileList.CountTemperature(),
            o.SummaryTemperatureAxisLimits,
            o.SummaryTemperatureSpanEnable,
            o.SummaryTemperatureSpan,
            o.SummaryLowerTemperaturePlot,
            o.SummaryUpperTemperaturePlot,
            o.SummaryUpperTemperatureLimit,
            o.SummaryLowerTemperatureLimit,
            o.SummaryPlotErrorVsTemperature};
  return {false,
          kHumidityTexts,
          ctx.Results.Humidity,
          o.HumidityReference.Source,
          ctx.DataFileList.CountHumidity(),
          o.SummaryHumidityAxisLimits,
          o.SummaryHumiditySpanEnable,
          o.SummaryHumiditySpan,
          o.SummaryLowerHumidityPlot,
          o.SummaryUpperHumidityPlot,
          o.SummaryUpperHumidityLimit,
          o.SummaryLowerHumidityLimit,
          o.SummaryPlotErrorvsHumidity};
}

// The largest maximum and smallest minimum of the series that hold samples in their windows. A
// series without samples reports 0 for both, which is no value of the data and must not stretch
// the range.
class TDataRange {
 public:
  void Add(const TStatisticsRecord& s) {
    // Example: with data from 15 to 25 and an empty series reporting 0 and 0, adding the empty one
    // would pull the bottom to 0.
    if (s.Count <= 0 || !std::isfinite(s.Maximum) || !std::isfinite(s.Minimum)) return;
    Top = std::max(Top, s.Maximum);
    Bottom = std::min(Bottom, s.Minimum);
  }
  // With nothing added, Top is minus infinity and Bottom plus infinity, so the range counts as
  // empty and both accessors give 0.
  bool Empty() const { return !(Top >= Bottom); }
  double TopOr0() const { return Empty() ? 0 : Top; }
  double BottomOr0() const { return Empty() ? 0 : Bottom; }

 private:
  double Top = -std::numeric_limits<double>::infinity();
  double Bottom = std::numeric_limits<double>::infinity();
};

// A series' minimum and maximum widened by 5 % of their difference on each side.
void WidenedRange(const TStatisticsRecord& s, double& low, double& high) {
  // Minimum 18 and maximum 22 give a margin of 0.2 and a range of 17.8 to 22.2; equal values give
  // no margin at all.
  const double margin = (s.Maximum - s.Minimum) * 0.05;
  low = s.Minimum - margin;
  high = s.Maximum + margin;
}

// The largest magnitude of an error series: its graphs run from -1.1 to +1.1 times it.
double ErrorExtent(const TStatisticsRecord& s) { return std::max(std::fabs(s.Maximum), std::fabs(s.Minimum)); }

// A separate graph's box: a new page, from its first line to the section's bottom.
struct TBox {
  double Left, Top, Right, Bottom;
};
TBox NewPageBox(TReportPage& page) {
  // The page is started first, so every separate graph begins a page of its own and fills its
  // section.
  page.NewPage();
  return {page.SectionLeft(), page.YPos(), page.SectionRight(), page.SectionBottom()};
}

}  // namespace

void PrintGraphs(TSummaryLayout& layout, bool temperature) {
  TReportPage& page = layout.Page();
  TQVSContext& ctx = layout.Context();
  const TProjectOptions& o = ctx.Options;
  const TProgramSettings& settings = ctx.Settings;
  const TQuantityView q = ViewOf(ctx, temperature);
  const TGraphTexts& texts = q.Texts;
  TQuantityResults& r = q.Results;
  const int n = q.Count;
  // A quantity without loggers prints nothing, not even a blank line.
  if (n == 0) return;
  layout.BlankLine();
  // Returning here also skips every separate graph, so they all depend on the traces option.
  if (!o.SummaryPlotTraces) return;

  const bool referencePresent = q.ReferenceKind != rdsNone;
  const bool drawReference = o.SummaryPlotReference && referencePresent;
  // A mean needs at least two loggers; with one, it would only repeat that logger's trace.
  const bool drawMean = o.SummaryPlotMean && n >= 2;
  const TReferenceRecord& ref = r.Reference;

  // Title and the range of the data the traces graph shows.
  TDataRange data;
  // The pooled loggers always set the range; the reference and mean widen it only when they are
  // drawn.
  data.Add(r.Pooled.Statistics());
  const char* title = texts.TracesAlone;
  if (drawReference && drawMean) {
    title = texts.TracesWithMeanAndReference;
    data.Add(ref.Series.Statistics());
    data.Add(r.MeanSeries.Series.Statistics());
  } else if (drawReference) {
    title = texts.TracesWithReference;
    data.Add(ref.Series.Statistics());
  } else if (drawMean) {
    title = texts.TracesWithMean;
    data.Add(r.MeanSeries.Series.Statistics());
  }
  const double top = data.TopOr0(), bottom = data.BottomOr0();

  // Time range, shared by every time graph of the quantity.
  ComputePlotRange(ctx);
  // A plot from day 100 to day 102 gets a margin of 0.1 and an axis from 99.9 to 102.1.
  const double timeMargin = (r.PlotEnd - r.PlotStart) * 0.05;
  const double xMinimum = r.PlotStart - timeMargin, xMaximum = r.PlotEnd + timeMargin;

  double yMinimum = 0, yMaximum = 0;
  if (q.AxisLimits) {
    if (q.SpanEnable) {
      // A span of 20 around data from 15 to 25 gives an axis from 10 to 30, whatever the data's
      // own extent.
      const double centre = (top + bottom) / 2;
      yMinimum = centre - q.Span / 2;
      yMaximum = centre + q.Span / 2;
    } else {
      // Limits are rounded to float precision and ordered with min and max, so limits entered the
      // wrong way round still give a rising axis.
      const double lower = static_cast<float>(q.LowerPlot), upper = static_cast<float>(q.UpperPlot);
      yMinimum = std::min(lower, upper);
      yMaximum = std::max(lower, upper);
    }
  } else {
    const double margin = (top - bottom) * 0.05;
    yMinimum = bottom - margin;
    yMaximum = top + margin;
  }

  TGraphRenderer graph(ctx.FormatSettings, settings.GraphDebug);
  const double loggerWidth = settings.LoggerTraceWidth;
  const double referenceWidth = settings.ReferenceTraceWidth;
  const double meanWidth = settings.MeanTraceWidth;
  // A maximum below 1 would never move on through the list.
  const int perGraph = std::max(o.SummaryMaxTracesPerGraph, 1);
  const TDataFileList& list = ctx.DataFileList;

  // The traces graphs: as many as it takes for every logger to appear in one of them.
  int i = 0;
  do {
    const double height = page.SectionBottom() - page.SectionTop();
    // Because the graph is a whole section high, this starts a new page unless the position is at
    // the section's top; the 0.01 allows for rounding.
    if (page.YPos() + height > page.SectionBottom() + 0.01) page.NewPage();
    const double boxTop = page.YPos();
    graph.DrawGraphFrame(page, title, "Time", texts.TracesY, true, page.SectionLeft(), boxTop, page.SectionRight(),
                         boxTop + height, xMinimum, xMaximum, yMinimum, yMaximum);
    page.SetYPos(boxTop + height);
    if (o.SummaryTimeAbove) graph.DrawLimitLine(page, kUpperLimitColour, q.UpperLimit);
    if (o.SummaryTimeBelow) graph.DrawLimitLine(page, kLowerLimitColour, q.LowerLimit);

    // Kept so the key below walks the same entries this graph draws.
    const int firstOfGraph = i;
    int drawn = 0;
    // The index runs over all entries, but only those holding the quantity count towards the cap.
    // For temperature with a cap of 2 and entries T, H, T, T, the first graph draws entries 0 and
    // 2, and the second draws entry 3.
    while (i < list.Count() && drawn < perGraph) {
      if (layout.Halted()) return;
      const TQVSDataSet& e = list.Entry(i);
      if (q.Uses(e)) {
        // Colours follow the list index, so a logger has the same colour in its trace and in its
        // key.
        graph.DrawTrace(page, TraceColour(i), q.First(e), q.Last(e), q.Series(e), loggerWidth);
        ++drawn;
      }
      ++i;
    }
    if (layout.Halted()) return;
    // The reference and the mean are repeated on every traces graph.
    if (drawReference) graph.DrawTrace(page, kReferenceColour, ref.First, ref.Last, ref.Series, referenceWidth);
    if (drawMean)
      graph.DrawTrace(page, kMeanColour, r.MeanSeries.First, r.MeanSeries.Last, r.MeanSeries.Series, meanWidth);

    const bool referenceHeading = q.ReferenceKind == rdsLogger || q.ReferenceKind == rdsCSV;
    int entries = drawn;
    // For logger and CSV references, a heading text and an entry take two key lines; this count
    // must match the key calls below.
    if (drawReference) entries += referenceHeading ? 2 : 1;
    if (drawMean) ++entries;
    graph.DrawKeyBox(page, entries);
    // Uses the same start, filter and cap as the drawing loop, so the key lists exactly the traces
    // drawn.
    for (int k = firstOfGraph, listed = 0; k < list.Count() && listed < perGraph; ++k) {
      const TQVSDataSet& e = list.Entry(k);
      if (!q.Uses(e)) continue;
      const std::string id = Trim(e.ID);
      // The trimmed ID is only tested for emptiness; a blank ID falls back to the serial number.
      graph.AddKeyEntry(page, id.empty() ? e.LoggerData.FormattedSerialNumber : e.ID, TraceColour(k), loggerWidth);
      ++listed;
    }
    if (drawReference) {
      if (q.ReferenceKind == rdsLogger) {
        graph.AddKeyText(page, "Reference");
        graph.AddKeyEntry(page, Format("(Logger %s)", {ref.ReferenceShortText}), kReferenceColour, referenceWidth);
      } else if (q.ReferenceKind == rdsCSV) {
        std::string channel;
        // The matched channel ID is preferred, then a column number from 1 upward, for example
        // "(CSV column 3)", else "Unknown".
        if (!ref.MatchedCSVChannelID.empty()) channel = ref.MatchedCSVChannelID;
        else if (ref.MatchedCSVColumn < 1) channel = "Unknown";
        else channel = Format("CSV column %d", {ref.MatchedCSVColumn});
        graph.AddKeyText(page, "Reference");
        graph.AddKeyEntry(page, Format("(%s)", {channel}), kReferenceColour, referenceWidth);
      } else {
        graph.AddKeyEntry(page, "Reference", kReferenceColour, referenceWidth);
      }
    }
    if (drawMean) graph.AddKeyEntry(page, "Mean", kMeanColour, meanWidth);
    // Entries left over that do not hold the quantity would only give a graph without a logger.
    while (i < list.Count() && !q.Uses(list.Entry(i))) ++i;
  } while (i < list.Count());

  // The separate graphs against time, each on a page of its own.
  const auto timeGraph = [&](const char* graphTitle, const char* yLabel, TColour colour, const TSampleRecord& series,
                             std::int32_t first, std::int32_t last, double low, double high) {
    // Every time graph shares the traces graphs' time axis and is drawn with the logger trace
    // width.
    const TBox box = NewPageBox(page);
    graph.DrawGraphFrame(page, graphTitle, "Time", yLabel, true, box.Left, box.Top, box.Right, box.Bottom, xMinimum,
                         xMaximum, low, high);
    page.SetYPos(box.Bottom);
    graph.DrawTrace(page, colour, first, last, series, loggerWidth);
  };
  double low = 0, high = 0;
  if (layout.Halted()) return;
  if (o.SummaryPlotMeanSeparately && n >= 2) {
    const TWindowedSeries& m = r.MeanSeries;
    WidenedRange(m.Series.Statistics(), low, high);
    timeGraph(texts.MeanTitle, texts.MeanY, kMeanColour, m.Series, m.First, m.Last, low, high);
  }
  if (layout.Halted()) return;
  if (o.SummaryPlotReferenceSeparately && referencePresent) {
    WidenedRange(ref.Series.Statistics(), low, high);
    // The formatted title is a temporary, but its c_str stays valid until the whole call ends.
    timeGraph(Format(texts.ReferenceTitle, {ref.ReferenceLongText}).c_str(), texts.ReferenceY, kReferenceColour,
              ref.Series, ref.First, ref.Last, low, high);
  }
  // Returns false only on a halt, which the caller then follows by returning; the axis runs from 0
  // to 105 % of the maximum, so a maximum of 2 gives 0 to 2.1.
  const auto fromZero = [&](bool wanted, const char* graphTitle, const char* yLabel, const TWindowedSeries& w) {
    if (layout.Halted()) return false;
    if (wanted && n >= 2)
      timeGraph(graphTitle, yLabel, kAcrossSamplesColour, w.Series, w.First, w.Last, 0,
                w.Series.Statistics().Maximum * 1.05);
    return true;
  };
  if (!fromZero(o.SummaryPlotSpread, texts.SpreadTitle, texts.SpreadY, r.SpreadSeries)) return;
  if (!fromZero(o.SummaryPlotVariance, texts.VarianceTitle, texts.VarianceY, r.VarianceSeries)) return;
  if (!fromZero(o.SummaryPlotSD, texts.SDTitle, texts.SDY, r.SDSeries)) return;

  // Against a reference, a single logger's error is its own: the cross-logger error is then worth a
  // graph of its own and a scatter against the reference value.
  if (layout.Halted()) return;
  const TWindowedSeries& err = r.ErrorSeries;
  // Shared by the error graph and the scatter, so both use the same error axis.
  const double e = ErrorExtent(err.Series.Statistics());
  // With one logger against a reference, the cross-logger error is that logger's own error.
  if (o.SummaryPlotError && referencePresent && n == 1)
    timeGraph(texts.ErrorTitle, texts.ErrorY, kErrorColour, err.Series, err.First, err.Last, -1.1 * e, 1.1 * e);
  if (q.ScatterOption && referencePresent && n == 1) {
    if (layout.Halted()) return;
    const TBox box = NewPageBox(page);
    // The x axis is the reference value range widened by 5 %, and the y axis is the error.
    WidenedRange(ref.Series.Statistics(), low, high);
    graph.DrawGraphFrame(page, texts.ScatterTitle, texts.ScatterX, texts.ScatterY, false, box.Left, box.Top, box.Right,
                         box.Bottom, low, high, -1.1 * e, 1.1 * e);
    page.SetYPos(box.Bottom);
    // Error and reference samples are paired within the reference's window.
    graph.DrawScatter(page, kErrorColour, ref.First, ref.Last, err.Series, ref.Series);
  }
}

}  // namespace qvs
