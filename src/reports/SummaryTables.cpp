#include "reports/SummaryTables.h"

#include <algorithm>
#include <string>

namespace qvs {
namespace {

constexpr TColour kTableColour = 0x000000;
constexpr TColour kTableHeadingColour = 0x808080;

// The column heading row of a table (or of one group of its columns), in the page's tab stops.
void PrintColumnHeadings(TSummaryLayout& layout, const std::vector<TResultsColumn>& columns, double fontSize) {
  TReportPage& page = layout.Page();
  page.SetFont(TableHeadingFont(fontSize));
  layout.EnsureLines(2);
  for (std::size_t i = 0; i < columns.size() && i < page.Tabs().size(); ++i) {
    if (!columns[i].HeadingShown) continue;
    const TTabStop& tab = page.Tabs()[i];
    if (tab.Align == TTextAlign::Right)
      page.PrintRight(tab.Left + tab.Width, columns[i].Heading);
    else
      page.PrintLeft(tab.Left, columns[i].Heading);
  }
  page.NewLine();
  page.AdvanceLines(0.5);
  page.SetFont(TableFont(fontSize));
}

// The page the column headings of the table being printed were last printed on: rows that go on
// to a later page get the headings again at its top, so every page of a table can be read alone.
struct TTableState {
  const std::vector<TResultsColumn>& Columns;
  double FontSize;
  int HeadingsPage;
};

// One line of cells in the page's tab stops; an empty cell prints nothing. A cell of the filling
// column (no width sample) wraps inside it; the row is kept on one page.
void PrintRow(TSummaryLayout& layout, TTableState& state, const std::vector<std::string>& cells) {
  const std::vector<TResultsColumn>& columns = state.Columns;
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
  if (page.PageNumber() != state.HeadingsPage) {
    PrintColumnHeadings(layout, columns, state.FontSize);
    state.HeadingsPage = page.PageNumber();
    layout.EnsureLines(static_cast<int>(height));
  }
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

// The columns in groups that each fit the section: all of them in one group when they fit; else
// as many as fit, then the first column again (it names the row) with the next ones, and so on.
// Every group holds at least one column of its own.
std::vector<std::vector<std::size_t>> ColumnGroups(const std::vector<TTabStop>& tabs, double room) {
  std::vector<std::vector<std::size_t>> groups(1);
  double used = 0;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const std::vector<std::size_t>& group = groups.back();
    const bool ownColumn = !group.empty() && !(groups.size() > 1 && group.size() == 1);
    if (ownColumn && used + tabs[i].Width > room + 1e-9) {
      groups.push_back({0});
      used = tabs[0].Width;
    }
    groups.back().push_back(i);
    used += tabs[i].Width;
  }
  return groups;
}

template <typename T>
std::vector<T> Pick(const std::vector<T>& all, const std::vector<std::size_t>& which) {
  std::vector<T> picked;
  for (std::size_t i : which) picked.push_back(i < all.size() ? all[i] : T{});
  return picked;
}

// Heading, column headings and the logger rows; with summaryRows a blank line and the summary rows.
// A table wider than the section even in its smallest font is printed in groups of columns, one
// under the other, so that no column runs off the page.
void PrintTable(TSummaryLayout& layout, const TResultsTable& table, double fontSize, bool summaryRows) {
  TReportPage& page = layout.Page();
  layout.EnsureLines(4);
  layout.PrintHeading(table.Heading);
  page.SetFont(TableFont(fontSize));
  SetTableColumns(page, table.Columns);
  const std::vector<TTabStop> all = page.Tabs();
  const auto groups = ColumnGroups(all, page.SectionRight() - page.SectionLeft());
  const std::size_t loggerRows = std::min(table.Rows.size(), static_cast<std::size_t>(std::max(table.LoggerRowCount, 0)));
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) layout.BlankLine();
    const std::vector<TResultsColumn> columns = Pick(table.Columns, groups[g]);
    page.ClearTabs();
    for (std::size_t i : groups[g]) page.AddNextTab(all[i].Width, all[i].Align);
    PrintColumnHeadings(layout, columns, fontSize);
    TTableState state{columns, fontSize, page.PageNumber()};
    for (std::size_t r = 0; r < loggerRows; ++r) PrintRow(layout, state, Pick(table.Rows[r].Cells, groups[g]));
    if (summaryRows) layout.BlankLine();
    for (std::size_t r = loggerRows; r < table.Rows.size(); ++r)
      PrintRow(layout, state, Pick(table.Rows[r].Cells, groups[g]));
  }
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
