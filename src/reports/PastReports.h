#pragma once
// The list of report files written (the PastReports setting, oldest first) and the past reports
// grid of the main window as a window-free table model.

#include <array>
#include <string>
#include <vector>

#include "core/FormatSettings.h"
#include "core/OperatorConsole.h"
#include "core/ProgramSettings.h"

namespace qvs {

// Drops the oldest paths while the list holds MaxPastReportsEntries or more, then appends the path.
void AddPastReport(TProgramSettings& settings, const std::string& path);

// A point of the grid's heading cell, in pixels from the cell's top-left corner.
struct TGridPoint {
  int X = 0, Y = 0;
};

// The small filled triangle at the right edge of the sort column's heading.
struct TSortTriangle {
  std::array<TGridPoint, 3> Points;  // apex first for ascending, base first for descending
  unsigned Fill = 0x808080;          // $BBGGRR
  unsigned Outline = 0x000080;
};

// The triangle for a heading cell whose right edge and top are given: pointing up for ascending,
// down for descending.
TSortTriangle SortTriangle(int cellRight, int cellTop, bool ascending);

class TPastReportsModel {
 public:
  static constexpr int kColumns = 4;
  // " Filename", " Folder", " Size", " Date".
  static const std::array<std::string, kColumns>& Headings();

  struct TRow {
    std::string Path;  // "" for the " no files" row
    std::array<std::string, kColumns> Cells;
  };

  // Fills the rows from settings.PastReports: one per path whose file exists (name, folder with its
  // trailing "/", size "%10.0n", modification time "yyyy mm dd hh:nn:ss"), sorted by
  // PastReportsSortCol, reversed when PastReportsSortAsc is off. No file gives the one row " no files".
  void Refresh(const TProgramSettings& settings, const TFormatSettings& fs);

  // A click on a heading: that column ascending, or the other direction when it is the sort column
  // already. The choice is stored in the settings; the rows are sorted again.
  void ClickHeading(int column, TProgramSettings& settings);

  const std::vector<TRow>& Rows() const { return RowList; }
  int SortColumn() const { return SortCol; }
  bool SortAscending() const { return SortAsc; }
  // Whether the grid shows the " no files" row.
  bool Empty() const { return RowList.size() == 1 && RowList[0].Path.empty(); }

 private:
  void Sort();

  std::vector<TRow> RowList;
  int SortCol = 0;
  bool SortAsc = true;
};

// "Delete" of the past reports grid: deletes the files of the selected rows (indexes into Rows()),
// from the last selected row to the first. A missing file stops with "Report file not found: %s"
// (help 1319), a file that cannot be deleted with "Unable to delete report file: %s" (help 1342).
// The paths stay in the settings' list; refresh the model afterwards. Returns the number deleted.
int DeletePastReportFiles(const TPastReportsModel& model, const std::vector<int>& selectedRows,
                          TOperatorConsole& console);

// Cell text order as the grid sorts: letters compared ignoring case first, then lower case before
// upper case, so "apple" < "Apple" < "banana" whatever the bytes say.
int CompareCellText(const std::string& a, const std::string& b);

}  // namespace qvs
