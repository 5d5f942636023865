/*
 * Prints the summary report body onto one TSummaryLayout, in a fixed order: title and project
 * block, each quantity's block, the interval paragraphs, advisories and notes, the results and
 * calibration tables, optional font-size and pen-test output, the graphs, and finally the data
 * files and run details. Between sections it calls layout.Halted(), and after each set of graphs
 * it checks Stopped(); either one returning true ends the body at once and leaves what was already
 * printed. SummaryReportBody wraps the printing in a callable that owns one THaltPoint, so every
 * layout pass over the same report stops at the same check.
 */
#include "reports/SummaryReport.h"

#include <memory>
#include <string>

#include "core/Format.h"
#include "core/Processing.h"
#include "reports/ReportProvenance.h"
#include "reports/SummaryGraphs.h"
#include "reports/SummaryTables.h"

namespace qvs {
namespace {

// The pen test: lines of every width in the report's colours and pen styles, to see how the output
// draws thin lines.
void PrintPenTest(TSummaryLayout& layout) {
  TReportPage& page = layout.Page();
  static const double kWidths[] = {0.001, 0.002, 0.005, 0.01, 0.015, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07,
                                   0.08,  0.09,  0.1,   0.125, 0.15, 0.175, 0.2, 0.25, 0.3, 0.4, 0.5};
  static const TColour kColours[] = {0x000000, 0x0000FF, 0x008000, 0xFF0000, 0x00A5FF};
  static const TPenStyle kStyles[] = {TPenStyle::Solid, TPenStyle::Dash, TPenStyle::Dot, TPenStyle::DashDot,
                                      TPenStyle::DashDotDot};
  // The current pen is saved here and restored after the loop, so the pen test does not change the
  // pen used for later drawing.
  const TPenSpec pen = page.Pen();
  page.SetFont(kValueFont);
  for (double w : kWidths) {
    // Each width row asks for a line of its own, so the rows can break across pages one at a time.
    layout.EnsureLines(1);
    page.PrintLeft(page.MarginLeft(), Format("%2.2f", {w}));
    // All five pen styles share one text line: each gets a fifth of the line height and sits in
    // the middle of it (k + 0.5).
    const double step = page.LineHeight() / 5;
    for (std::size_t c = 0; c < std::size(kColours); ++c) {
      // The colour columns start at 50, 100, 150, 200 and 250, and each line is 40 long, so
      // adjacent columns are 10 apart.
      const double left = 50.0 * static_cast<double>(c + 1);
      for (std::size_t k = 0; k < std::size(kStyles); ++k) {
        const double y = page.YPos() + step * (static_cast<double>(k) + 0.5);
        page.SetPen(kColours[c], kStyles[k], TReportPage::PenWidthOf(w));
        page.MoveTo(left, y);
        page.LineTo(left + 40, y);
      }
    }
    page.NewLine();
    // Each width row takes one and a half lines.
    page.AdvanceLines(0.5);
  }
  page.SetPen(pen);
}

}  // namespace

bool PrintSummarySections(TSummaryLayout& layout, const TSummaryReportInfo& info) {
  TReportPage& page = layout.Page();
  TQVSContext& ctx = layout.Context();
  const TProjectOptions& o = ctx.Options;

  // The average errors are computed once, before anything is printed, and both results tables use
  // them.
  const TAverageErrors errors = ComputeAverageErrors(ctx);

  // Title and project.
  layout.EnsureLines(2);
  layout.PrintHeading(kSummaryReportTitle);
  page.SetFont(kVersionFont);
  layout.PrintLine(ReleaseLine(info));
  // Keeps the blank line, the signature line, the next blank line and the first project lines
  // together on one page.
  layout.EnsureLines(6);
  layout.BlankLine();
  layout.PrintLabelValue("Signed", std::string(50, '_'));
  layout.BlankLine();
  for (const TLabelValue& line : ProjectBlockLines(ctx, info)) layout.PrintLabelValue(line.Label, line.Value);

  // Each quantity's interval, reference and limits.
  for (bool temperature : {true, false}) {
    // The halt check comes before the skip test. Both layout passes therefore make the same
    // numbered checks in the same order, which the shared halt point needs in order to stop both
    // passes at the same place.
    if (layout.Halted()) return false;
    if (temperature ? !o.ReportsTemperature() : !o.ReportsHumidity()) continue;
    for (const TLabelValue& line : QuantityBlockLines(ctx, temperature)) layout.PrintLabelValue(line.Label, line.Value);
  }

  // What was analysed.
  if (layout.Halted()) return false;
  layout.BlankLine();
  layout.EnsureLines(4);
  layout.PrintParagraph(kLoggersListedText);
  layout.BlankLine();
  // The paragraph is printed only when at least one data file holds the quantity;
  // QuantityBlockLines already prints its own line when no logger does.
  if (o.ReportsTemperature() && ctx.DataFileList.CountTemperature() >= 1) {
    layout.PrintParagraph(IntervalParagraph(ctx, true));
    layout.BlankLine();
  }
  if (o.ReportsHumidity() && ctx.DataFileList.CountHumidity() >= 1) {
    layout.PrintParagraph(IntervalParagraph(ctx, false));
    layout.BlankLine();
  }

  // Advisories and the project's notes.
  RunAdvisoriesOnce(ctx);
  // This test reads ProcessingNotes after RunAdvisoriesOnce. The heading, a blank line and the
  // start of the first note are kept together by EnsureLines(4).
  if (!ctx.Results.ProcessingNotes.empty()) {
    layout.EnsureLines(4);
    page.SetFont(kLabelFont);
    layout.PrintLine(kAdvisoriesHeading);
    layout.BlankLine();
    for (const std::string& note : ctx.Results.ProcessingNotes) layout.PrintParagraph(note);
    layout.BlankLine();
  }
  // ReportNotesText returns "" when the notes are empty or still hold the new-project prompt, and
  // then the Notes section is skipped.
  if (const std::string notes = ReportNotesText(ctx); !notes.empty()) {
    layout.EnsureLines(4);
    page.SetFont(kLabelFont);
    layout.PrintLine(kNotesHeading);
    layout.BlankLine();
    layout.PrintParagraph(notes);
    layout.BlankLine();
  }

  // Tables.
  const TTableFontChoice font = ChooseTableFontSize(layout);
  // The table font size is chosen once and reused by the results tables, the calibration table and
  // the data files section, so all of them match.
  if (layout.Halted()) return false;
  if (o.ReportsTemperature()) PrintResultsTable(layout, true, errors, font.RequestedNew);
  if (layout.Halted()) return false;
  if (o.ReportsHumidity()) PrintResultsTable(layout, false, errors, font.RequestedNew);
  if (o.SummaryReportCalibration) PrintCalibrationTable(layout, info.Now, font.RequestedNew);

  if (ctx.Settings.GraphDebug) {
    layout.EnsureLines(5);
    layout.PrintLabelValue("Requested default font size", Format("%1.3f", {font.RequestedDefault}));
    layout.PrintLabelValue("Actual default font size", Format("%1.3f", {font.ActualDefault}));
    layout.PrintLabelValue("Requested new font size", Format("%1.3f", {font.RequestedNew}));
    layout.PrintLabelValue("Actual new font size", Format("%1.3f", {font.ActualNew}));
    layout.BlankLine();
    page.AdvanceLines(0.5);
  }
  if (ctx.Settings.GraphTest) {
    layout.EnsureLines(23);
    PrintPenTest(layout);
  }

  // Graphs.
  if (layout.Halted()) return false;
  // PrintGraphs prints on this same layout. Stopped() therefore catches a halt that any check made
  // during the graphs has found.
  if (o.ReportsTemperature()) PrintGraphs(layout, true);
  if (layout.Stopped()) return false;
  if (layout.Halted()) return false;
  if (o.ReportsHumidity()) PrintGraphs(layout, false);
  if (layout.Stopped()) return false;

  // What the report was computed from.
  PrintDataFilesSection(layout, font.RequestedNew);
  PrintRunDetailsSection(layout);
  // No halt check runs before the last two sections; this return still reports a halt that was
  // found while they printed.
  return !layout.Stopped();
}

void PrintSummaryReport(TReportPage& page, TQVSContext& ctx, const TSummaryReportInfo& info, THaltPoint* haltPoint) {
  TSummaryLayout layout(page, ctx, ctx.Settings.GraphDebug, haltPoint);
  // Each call gets a new layout, and its true or false result is ignored here.
  PrintSummarySections(layout, info);
}

TReportBody SummaryReportBody(TQVSContext& ctx, TSummaryReportInfo info, std::function<std::string()> fileName) {
  // The halt point is made once for each body. The shared_ptr captured by value gives every call
  // of the returned body (one for each layout pass) the same halt point. ctx is captured by
  // reference, so it must outlive the body.
  auto halt = std::make_shared<THaltPoint>();
  return [&ctx, info = std::move(info), fileName = std::move(fileName), halt](TReportPage& page) {
    TSummaryReportInfo now = info;
    // The file name is asked for only when the body is printed; when fileName is absent,
    // info.ReportFileName is used as given.
    if (fileName) now.ReportFileName = fileName();
    PrintSummaryReport(page, ctx, now, halt.get());
  };
}

}  // namespace qvs
