#include "reports/SummaryGraphs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "core/Format.h"
#include "core/TextForms.h"
#include "reports/GraphRenderer.h"

namespace qvs {
namespace {

constexpr double kGraphHeight = 95, kGraphGap = 6;  // mm
constexpr TColour kUpperLimitColour = 0x0000FF, kLowerLimitColour = 0xFF0000, kReferenceColour = 0x000000;

// A new page when less than `height` mm are left in the section.
void EnsureSpace(TReportPage& page, double height) {
  if (page.YPos() + height > page.SectionBottom() && page.YPos() > page.SectionTop()) page.NewPage();
}

}  // namespace

// The loggers' traces of one quantity against time, a graph for every group of loggers (the
// project's maximum traces per graph), with the reference and the limits.
void PrintGraphs(TSummaryLayout& layout, bool temperature) {
  TReportPage& page = layout.Page();
  TQVSContext& ctx = layout.Context();
  const TProjectOptions& o = ctx.Options;
  const TProgramSettings& s = ctx.Settings;
  const TQuantityResults& r = temperature ? ctx.Results.Temperature : ctx.Results.Humidity;
  std::vector<int> loggers;
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) {
    const TQVSDataSet& e = ctx.DataFileList.Entry(i);
    if (temperature ? e.UsesTemperature() : e.UsesHumidity()) loggers.push_back(i);
  }
  if (loggers.empty() || !(r.SummaryEnd > r.SummaryStart)) return;

  auto window = [temperature](const TQVSDataSet& e) {
    return temperature ? std::tuple(&e.TemperatureSeries, e.TemperatureFirst, e.TemperatureLast)
                       : std::tuple(&e.HumiditySeries, e.HumidityFirst, e.HumidityLast);
  };
  // The value range: the axis limits the project fixes, or the samples in their windows.
  double low = std::numeric_limits<double>::infinity(), high = -low;
  auto widen = [&](const TSampleRecord& series, std::int32_t first, std::int32_t last) {
    for (std::int32_t k = std::max(first, 1); k <= last && k <= series.Count(); ++k) {
      const double v = series[k - 1];
      if (std::isfinite(v)) low = std::min(low, v), high = std::max(high, v);
    }
  };
  for (int i : loggers) {
    const auto [series, first, last] = window(ctx.DataFileList.Entry(i));
    widen(*series, first, last);
  }
  const TReferenceRecord& ref = r.Reference;
  widen(ref.Series, ref.First, ref.Last);
  const bool fixedAxis = temperature ? o.SummaryTemperatureAxisLimits : o.SummaryHumidityAxisLimits;
  if (fixedAxis) {
    low = temperature ? o.SummaryLowerTemperaturePlot : o.SummaryLowerHumidityPlot;
    high = temperature ? o.SummaryUpperTemperaturePlot : o.SummaryUpperHumidityPlot;
  } else if (std::isfinite(low)) {
    const double pad = std::max((high - low) * 0.05, 0.05);
    low -= pad;
    high += pad;
  } else {
    low = 0;
    high = 1;
  }
  const double upper = temperature ? o.SummaryUpperTemperatureLimit : o.SummaryUpperHumidityLimit;
  const double lowerLimit = temperature ? o.SummaryLowerTemperatureLimit : o.SummaryLowerHumidityLimit;

  const int perGraph = std::max(o.SummaryMaxTracesPerGraph, 1);
  const int graphs = (static_cast<int>(loggers.size()) + perGraph - 1) / perGraph;
  TGraphRenderer graph(ctx.FormatSettings, s.GraphDebug);
  for (int g = 0; g < graphs; ++g) {
    if (layout.Halted()) return;
    const int from = g * perGraph, to = std::min(from + perGraph, static_cast<int>(loggers.size()));
    const double height = std::min(kGraphHeight, page.SectionBottom() - page.SectionTop());
    EnsureSpace(page, height);
    const double top = page.YPos();
    std::string title = (temperature ? "Temperature" : "Humidity") + std::string(" of the loggers");
    if (graphs > 1) title += Format(" (%d to %d of %d)", {from + 1, to, static_cast<int>(loggers.size())});
    graph.DrawGraphFrame(page, title, "Time", temperature ? "Temperature (\xC2\xB0" "C)" : "Relative humidity (%RH)",
                         true, page.SectionLeft(), top, page.SectionRight(), top + height, r.SummaryStart,
                         r.SummaryEnd, low, high);
    graph.DrawLimitLine(page, kUpperLimitColour, upper);
    graph.DrawLimitLine(page, kLowerLimitColour, lowerLimit);
    const bool withReference = ref.Series.Count() > 0 && ref.Last >= ref.First;
    for (int k = from; k < to; ++k) {
      const auto [series, first, last] = window(ctx.DataFileList.Entry(loggers[static_cast<std::size_t>(k)]));
      graph.DrawTrace(page, TraceColour(k), first, last, *series, s.LoggerTraceWidth);
    }
    if (withReference) graph.DrawTrace(page, kReferenceColour, ref.First, ref.Last, ref.Series, s.ReferenceTraceWidth);
    graph.DrawKeyBox(page, (to - from) + (withReference ? 1 : 0));
    for (int k = from; k < to; ++k) {
      const int i = loggers[static_cast<std::size_t>(k)];
      const TQVSDataSet& e = ctx.DataFileList.Entry(i);
      const std::string serial = e.LoggerData.FormattedSerialNumber;
      graph.AddKeyEntry(page, serial.empty() ? ExtractFileName(ctx.DataFileList.Path(i)) : serial, TraceColour(k),
                        s.LoggerTraceWidth);
    }
    if (withReference) graph.AddKeyEntry(page, "Reference", kReferenceColour, s.ReferenceTraceWidth);
    page.SetYPos(top + height + kGraphGap);
  }
}

}  // namespace qvs
