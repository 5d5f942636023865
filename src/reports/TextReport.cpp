/*
 * Renders the summary report as one plain-text string. TReportText collects lines; its Blank and
 * Heading keep the spacing, with no doubled blank line and none at the very start. TextTable pads
 * every cell to its column's widest text, counted in UTF-8 characters. TextSummaryReport writes
 * the sections in a fixed order and runs the advisories before their notes are read.
 */
#include "reports/TextReport.h"

#include <algorithm>
#include <cmath>

#include "core/Format.h"
#include "core/Processing.h"
#include "core/TextForms.h"
#include "reports/ResultsTables.h"
#include "reports/SummaryReportTexts.h"

namespace qvs {
namespace {

// UTF-8 characters, so that "°" counts as one column.
std::size_t Columns(const std::string& s) {
  std::size_t n = 0;
  // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so "25.0°C" counts 6 although
  // "°" takes two bytes.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string Pad(const std::string& s, std::size_t width, TCellAlignment alignment) {
  const std::size_t n = Columns(s);
  // Text as wide as the column or wider comes back whole, never cut; a right-aligned "5" in a
  // 3-column cell becomes "  5".
  if (n >= width) return s;
  const std::string fill(width - n, ' ');
  return alignment == TCellAlignment::Left ? s + fill : fill + s;
}

class TReportText {
 public:
  void Line(const std::string& s = {}) { Text += s + "\n"; }
  void Blank() {
    // Adds a newline only after non-empty text that does not already end in an empty line, so
    // repeated calls leave one blank line.
    if (!Text.empty() && Text.compare(Text.size() - 2, 2, "\n\n") != 0) Text += "\n";
  }
  // The value's further lines are indented under its first.
  void LabelValue(const std::string& label, const std::string& value) {
    // An empty value prints the label alone, without padding.
    if (value.empty()) return Line(label);
    std::string text = Pad(label, kLabelWidth, TCellAlignment::Left);
    // Each newline in the value is followed by kLabelWidth blanks, so further lines start in the
    // value column.
    for (char c : value) text += c == '\n' ? "\n" + std::string(kLabelWidth, ' ') : std::string(1, c);
    Line(text);
  }
  static constexpr std::size_t kLabelWidth = 32;
  void Heading(const std::string& s) {
    Blank();
    Line(s);
    Line(std::string(Columns(s), '='));
  }
  std::string Text;
};

}  // namespace

std::string TextTable(const TResultsTable& table) {
  std::vector<std::size_t> widths;
  // Each width starts at the wider of heading and width sample, then grows to the widest cell of
  // any row.
  for (const TResultsColumn& c : table.Columns) widths.push_back(std::max(Columns(c.Heading), Columns(c.WidthSample)));
  for (const TResultsRow& r : table.Rows)
    for (std::size_t i = 0; i < r.Cells.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], Columns(r.Cells[i]));
  // Cells missing from a short row pad as blanks; trailing blanks are trimmed from every line.
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string s;
    for (std::size_t i = 0; i < table.Columns.size(); ++i) {
      const std::string& cell = i < cells.size() ? cells[i] : std::string();
      s += (i ? "  " : "") + Pad(cell, widths[i], table.Columns[i].Alignment);
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s + "\n";
  };
  std::vector<std::string> headings;
  for (const TResultsColumn& c : table.Columns) headings.push_back(c.HeadingShown ? c.Heading : "");
  std::string out = line(headings);
  for (std::size_t i = 0; i < table.Rows.size(); ++i) {
    // With LoggerRowCount 3 the blank line goes before row index 3; with 0, or a count at or
    // beyond the row count, no blank line is added.
    if (static_cast<int>(i) == table.LoggerRowCount && i > 0) out += "\n";
    out += line(table.Rows[i].Cells);
  }
  return out;
}

std::string TextSummaryReport(TQVSContext& ctx, const TTextReportInfo& info) {
  const TProjectOptions& o = ctx.Options;
  const TAverageErrors errors = ComputeAverageErrors(ctx);
  TReportText out;
  out.Heading(kSummaryReportTitle);
  if (!info.Release.empty()) {
    out.Line(ReleaseLine(info));
    out.Blank();
  }
  for (const TLabelValue& line : ProjectBlockLines(ctx, info)) out.LabelValue(line.Label, line.Value);
  out.Blank();
  for (bool temperature : {true, false}) {
    if (temperature ? !o.ReportsTemperature() : !o.ReportsHumidity()) continue;
    for (const TLabelValue& line : QuantityBlockLines(ctx, temperature)) out.LabelValue(line.Label, line.Value);
  }
  out.Blank();
  out.Line(kLoggersListedText);
  out.Blank();
  if (o.ReportsTemperature() && ctx.DataFileList.CountTemperature() >= 1) {
    out.Line(IntervalParagraph(ctx, true));
    out.Blank();
  }
  if (o.ReportsHumidity() && ctx.DataFileList.CountHumidity() >= 1) {
    out.Line(IntervalParagraph(ctx, false));
    out.Blank();
  }
  // Runs before ProcessingNotes is read, so the advisories appear in the list printed below.
  RunAdvisoriesOnce(ctx);
  if (!ctx.Results.ProcessingNotes.empty()) {
    out.Line(kAdvisoriesHeading);
    out.Blank();
    for (const std::string& note : ctx.Results.ProcessingNotes) out.Line(note);
    out.Blank();
  }
  if (const std::string notes = ReportNotesText(ctx); !notes.empty()) {
    out.Line(kNotesHeading);
    out.Blank();
    out.Line(notes);
    out.Blank();
  }
  for (bool temperature : {true, false}) {
    if (temperature ? !o.ReportsTemperature() : !o.ReportsHumidity()) continue;
    const TResultsTable table = BuildResultsTable(ctx, temperature, errors);
    // A table with an empty heading is skipped entirely.
    if (table.Heading.empty()) continue;
    out.Heading(table.Heading);
    out.Text += TextTable(table);
  }
  const TResultsTable calibration = BuildCalibrationTable(ctx, info.Now);
  if (!calibration.Heading.empty()) {
    out.Heading(calibration.Heading);
    out.Text += TextTable(calibration);
  }
  return out.Text;
}

}  // namespace qvs
