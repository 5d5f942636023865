#include "reports/SummaryTables.h"

#include <algorithm>
#include <string>

namespace qvs {
namespace {

constexpr TColour kTableColour = 0x000000;
constexpr TColour kTableHeadingColour = 0x808080;

// One line of cells in the page's tab stops; an empty cell prints nothing. A cell of the filling
// column (no width sample) wraps inside it; the row is kept on one page.
void PrintRow(TSummaryLayout& layout, const std::vector<TResultsColumn>& columns, const std::vector<std::string>& cells) {
  TReportPage& page = layout.Page();
  const std::vector<TTabStop> tabs = page.Tabs();
  std::vector<std::vector<std::string>> lines(tabs.size());
  std::size_t height = 1;
  for (std::size_t i = 0; i < tabs.size() && i < cells.size(); ++i) {
    if (cells[i].empty()) continue;
    const bool fills = i < columns.size() && columns[i].WidthSample.empty() && tabs[i].Align == TTextAlign::Left;
    if (fills && page.TextWidth(cells[i]) > tabs[i].Width)
      lines[i] = page.WrapText(cells[i], tabs[i].Width);
    else
      lines[i] = {cells[i]};
    height = std::max(height, lines[i].size());
  }
  layout.EnsureLines(static_cast<int>(height));
  for (std::size_t k = 0; k < height; ++k) {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      if (k >= lines[i].size() || lines[i][k].empty()) continue;
      const TTabStop& tab = tabs[i];
      if (tab.Align == TTextAlign::Right)
        page.PrintRight(tab.Left + tab.Width, lines[i][k]);
      else
        page.PrintLeft(tab.Left, lines[i][k]);
    }
    page.NewLine();
  }
}

// Heading, column headings and the logger rows; with summaryRows a blank line and the summary rows.
void PrintTable(TSummaryLayout& layout, const TResultsTable& table, double fontSize, bool summaryRows) {
  TReportPage& page = layout.Page();
  layout.EnsureLines(4);
  layout.PrintHeading(table.Heading);
  page.SetFont(TableHeadingFont(fontSize));
  SetTableColumns(page, table.Columns);
  std::vector<std::string> headings;
  for (const TResultsColumn& c : table.Columns) headings.push_back(c.HeadingShown ? c.Heading : "");
  layout.EnsureLines(2);
  for (std::size_t i = 0; i < headings.size(); ++i) {
    if (headings[i].empty()) continue;
    const TTabStop& tab = page.Tabs()[i];
    if (tab.Align == TTextAlign::Right)
      page.PrintRight(tab.Left + tab.Width, headings[i]);
    else
      page.PrintLeft(tab.Left, headings[i]);
  }
  page.NewLine();
  page.AdvanceLines(0.5);
  page.SetFont(TableFont(fontSize));
  const std::size_t loggerRows = std::min(table.Rows.size(), static_cast<std::size_t>(std::max(table.LoggerRowCount, 0)));
  for (std::size_t r = 0; r < loggerRows; ++r) PrintRow(layout, table.Columns, table.Rows[r].Cells);
  if (summaryRows) layout.BlankLine();
  for (std::size_t r = loggerRows; r < table.Rows.size(); ++r) PrintRow(layout, table.Columns, table.Rows[r].Cells);
}

}  // namespace

TFontSpec TableFont(double points) { return TFontSpec{kSummaryFont, points, kTableColour, false}; }
TFontSpec TableHeadingFont(double points) { return TFontSpec{kSummaryFont, points, kTableHeadingColour, false}; }

void SetTableColumns(TReportPage& page, const std::vector<TResultsColumn>& columns) {
  page.ClearTabs();
  double used = 0;
  for (const TResultsColumn& c : columns) {
    double width;
    if (c.WidthSample.empty())
      width = page.PageWidth() - page.MarginLeft() - page.MarginRight() - used;
    else
      width = std::max(page.TextWidth(c.Heading + "  "), page.TextWidth(c.WidthSample + "  "));
    page.AddNextTab(width, c.Alignment == TCellAlignment::Left ? TTextAlign::Left : TTextAlign::Right);
    used += width;
  }
}

TTableFontChoice ChooseTableFontSize(TSummaryLayout& layout) {
  TReportPage& page = layout.Page();
  TTableFontChoice choice;
  page.SetFont(TableFont(choice.RequestedDefault));
  choice.ActualDefault = page.FontSize();
  SetTableColumns(page, ResultsColumns(layout.Context(), true));
  const std::vector<TTabStop>& tabs = page.Tabs();
  const double left = page.SectionLeft(), right = page.SectionRight();
  const double end = tabs.empty() ? right : tabs.back().Left + tabs.back().Width;
  double s = (right - left) * choice.ActualDefault / (end - left);
  if (!(s > 5)) s = 5;
  if (s >= 11) s = 11;
  choice.RequestedNew = s;
  page.SetFont(TableFont(s));
  choice.ActualNew = page.FontSize();
  return choice;
}

void PrintResultsTable(TSummaryLayout& layout, bool temperature, const TAverageErrors& errors, double fontSize) {
  const TResultsTable table = BuildResultsTable(layout.Context(), temperature, errors);
  if (!table.Heading.empty()) PrintTable(layout, table, fontSize, true);
  layout.BlankLine();
}

void PrintCalibrationTable(TSummaryLayout& layout, TDateTime now, double fontSize) {
  const TResultsTable table = BuildCalibrationTable(layout.Context(), now);
  if (table.Heading.empty()) return;
  PrintTable(layout, table, fontSize, false);
  layout.BlankLine();
}

}  // namespace qvs
