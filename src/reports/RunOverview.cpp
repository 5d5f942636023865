/*
 * Prints the opening body of the summary report: a bold title, then project, client, site and
 * report date as label and value rows, then a block for each reported quantity, then the graphs.
 * The text is laid out straight onto the page with local helpers that keep each value's wrapped
 * lines together. The graphs go through a TSummaryLayout built afterwards on the same page, so
 * they carry on from wherever the text ended. A halt is checked between sections, and one seen in
 * the graphs of either quantity also ends the other's, because the layout keeps it.
 */
#include "reports/RunOverview.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "core/Format.h"
#include "core/Processing.h"
#include "core/TextForms.h"
#include "reference/ReferenceSources.h"
#include "reports/GraphRenderer.h"
#include "reports/ResultsTables.h"
#include "reports/SummaryGraphs.h"

namespace qvs {
namespace {

constexpr const char* kFont = "Tahoma";
constexpr double kTitleSize = 16, kTextSize = 10;
constexpr double kValueColumn = 62;  // mm from the section's left edge
constexpr double kGraphHeight = 95, kGraphGap = 6;  // mm
constexpr TColour kUpperLimitColour = 0x0000FF, kLowerLimitColour = 0xFF0000, kReferenceColour = 0x000000;

// A run halted once stays halted: the layout and the PDF end the body at the same place.
bool Halted(TQVSContext& ctx) { return ctx.Halted || PollHalt(ctx); }

// A new page when less than `height` mm are left in the section.
void EnsureSpace(TReportPage& page, double height) {
  // Both conditions are needed. At the section's top a new page gives no more room, so a block
  // taller than the section is printed there instead of pushing out empty pages. With the bottom
  // at 280 and the position at 270, a 15 mm block gives 285 > 280 and moves to a new page.
  if (page.YPos() + height > page.SectionBottom() && page.YPos() > page.SectionTop()) page.NewPage();
}

// A label in bold with its value beside it, wrapped in the value column.
void PrintLabelValue(TReportPage& page, const std::string& label, const std::string& value) {
  // The regular font is set before wrapping because widths are measured in the current font, and
  // the value is printed in it.
  page.SetFont(kFont, kTextSize, 0, false);
  const double valueLeft = page.SectionLeft() + kValueColumn;
  std::vector<std::string> lines = page.WrapText(value, std::max(page.SectionRight() - valueLeft, 10.0));
  // An empty value still takes one line, so its label is printed and the position moves down.
  if (lines.empty()) lines.emplace_back();
  EnsureSpace(page, page.LineHeight() * static_cast<double>(lines.size()));
  page.SetFont(kFont, kTextSize, 0, true);
  page.PrintLeft(page.SectionLeft(), label);
  page.SetFont(kFont, kTextSize, 0, false);
  for (const std::string& line : lines) {
    page.PrintLeft(valueLeft, line);
    page.NewLine();
  }
}

void PrintLine(TReportPage& page, const std::string& text) {
  page.SetFont(kFont, kTextSize, 0, false);
  // Space is checked line by line here, so a long text can split across pages, unlike a label and
  // its value.
  for (const std::string& line : page.WrapText(text, page.SectionRight() - page.SectionLeft())) {
    EnsureSpace(page, page.LineHeight());
    page.PrintLeft(page.SectionLeft(), line);
    page.NewLine();
  }
}

void PrintQuantityBlock(TReportPage& page, TQVSContext& ctx, bool temperature) {
  const TQuantityResults& r = temperature ? ctx.Results.Temperature : ctx.Results.Humidity;
  const int count = temperature ? ctx.DataFileList.CountTemperature() : ctx.DataFileList.CountHumidity();
  const std::string word = temperature ? "Temperature" : "Humidity";
  if (count == 0) {
    PrintLine(page, temperature ? "No loggers in project contain temperature records."
                                : "No loggers in project contain humidity records.");
    return;
  }
  const TFormatSettings& fs = ctx.FormatSettings;
  PrintLabelValue(page, word + " Loggers", std::to_string(count));
  PrintLabelValue(page, word + " Reporting Interval",
                  Format("%s to %s", {LongDateTimeText(r.SummaryStart, fs), LongDateTimeText(r.SummaryEnd, fs)}));
  // The difference of two TDateTime values is in days; half a day, for example, prints as
  // "12:00:00".
  PrintLabelValue(page, word + " Reporting Duration", ReportingDurationText(r.SummaryEnd - r.SummaryStart, fs));
  PrintLabelValue(page, word + " Reference",
                  temperature ? TemperatureReferenceSummary(ctx) : HumidityReferenceSummary(ctx));
}

}  // namespace

void PrintRunOverview(TReportPage& page, TQVSContext& ctx, const TRunOverviewInfo& info) {
  const TProjectOptions& o = ctx.Options;
  page.SetFont(kFont, kTitleSize, 0, true);
  page.PrintLeft(page.SectionLeft(), "QVS Summary Report");
  page.NewLine();
  page.AdvanceLines(0.25);
  PrintLabelValue(page, "Project", info.ProjectName);
  PrintLabelValue(page, "Client", Trim(o.Client));
  PrintLabelValue(page, "Site", Trim(o.Site));
  PrintLabelValue(page, "Report Date", LongDateTimeText(info.Now, ctx.FormatSettings));
  page.AdvanceLines(0.5);
  // Checked only between sections, so the title block is always complete.
  if (Halted(ctx)) return;
  if (o.ReportsTemperature()) {
    PrintQuantityBlock(page, ctx, true);
    page.AdvanceLines(0.5);
  }
  if (Halted(ctx)) return;
  if (o.ReportsHumidity()) {
    PrintQuantityBlock(page, ctx, false);
    page.AdvanceLines(0.5);
  }
  // No halt point is passed, so the graphs stop only on the context's halt, which the layout then
  // keeps.
  TSummaryLayout layout(page, ctx, ctx.Settings.GraphDebug);
  if (o.ReportsTemperature()) PrintGraphs(layout, true);
  if (o.ReportsHumidity()) PrintGraphs(layout, false);
}

}  // namespace qvs
