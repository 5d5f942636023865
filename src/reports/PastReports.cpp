/*
 * Keeps the list of written report files and turns it into the rows of the past reports grid.
 * AddPastReport trims the settings list and appends to it. TPastReportsModel::Refresh stats each
 * listed file for its size and time and sorts the rows by the column and direction stored in the
 * settings, which ClickHeading changes before sorting again. DeletePastReportFiles removes the
 * files behind selected rows of a refreshed model and leaves the settings list as it was.
 * CompareCellText gives the sort order.
 */
#include "reports/PastReports.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/DateTime.h"
#include "core/Format.h"
#include "core/FormatDateTime.h"
#include "core/TextForms.h"

namespace qvs {

void AddPastReport(TProgramSettings& settings, const std::string& path) {
  auto& list = settings.PastReports;
  // The limit is at least 1, even when the setting is 0 or negative. Example: with a limit of 10
  // and 12 entries, the 3 oldest are erased and the push brings the list back to 10.
  const std::size_t limit = static_cast<std::size_t>(std::max(settings.MaxPastReportsEntries, 1));
  if (list.size() >= limit)
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - limit + 1));
  list.push_back(path);
}

TSortTriangle SortTriangle(int right, int top, bool ascending) {
  TSortTriangle t;
  // The coordinates are pixels from the cell's right edge and top. Ascending puts the apex at top
  // + 2 over a base at top + 12 from right - 14 to right - 4; descending flips this vertically.
  if (ascending)
    t.Points = {TGridPoint{right - 9, top + 2}, TGridPoint{right - 14, top + 12}, TGridPoint{right - 4, top + 12}};
  else
    t.Points = {TGridPoint{right - 14, top + 2}, TGridPoint{right - 4, top + 2}, TGridPoint{right - 9, top + 12}};
  return t;
}

const std::array<std::string, TPastReportsModel::kColumns>& TPastReportsModel::Headings() {
  static const std::array<std::string, kColumns> headings{" Filename", " Folder", " Size", " Date"};
  return headings;
}

int CompareCellText(const std::string& a, const std::string& b) {
  // Any difference is reduced to -1 or 1.
  if (const int c = CompareText(a, b); c != 0) return c < 0 ? -1 : 1;
  // Same letters: lower case first, position by position.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    const bool aLower = a[i] >= 'a' && a[i] <= 'z';
    const bool bLower = b[i] >= 'a' && b[i] <= 'z';
    // Example: "apple" and "Apple" compare equal above, then 'a' (lower case) against 'A' gives
    // -1.
    if (aLower != bLower) return aLower ? -1 : 1;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  return 0;
}

void TPastReportsModel::Refresh(const TProgramSettings& settings, const TFormatSettings& fs) {
  RowList.clear();
  // Clamping keeps a bad stored column from indexing outside Cells.
  SortCol = std::clamp(settings.PastReportsSortCol, 0, kColumns - 1);
  SortAsc = settings.PastReportsSortAsc;
  for (const std::string& path : settings.PastReports) {
    struct stat st {};
    // Missing files and entries that are not regular files are left out of the grid, but their
    // paths stay in the settings.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The nanoseconds give the time its fraction of a second before it is turned from UTC into
    // local time.
    const double seconds = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
    TRow row;
    row.Path = path;
    row.Cells = {ExtractFileName(path), ExtractFilePath(path), Format("%10.0n", {static_cast<double>(st.st_size)}, fs),
                 FormatDateTime("yyyy mm dd hh:nn:ss", UniversalToLocal(UnixToDateTime(seconds)), fs)};
    RowList.push_back(std::move(row));
  }
  if (RowList.empty()) {
    // This placeholder row with an empty path is what Empty() recognises, and it is returned
    // without sorting.
    RowList.push_back(TRow{"", {" no files", "", "", ""}});
    return;
  }
  Sort();
}

void TPastReportsModel::Sort() {
  if (Empty()) return;
  const int col = SortCol;
  std::stable_sort(RowList.begin(), RowList.end(),
                   [col](const TRow& a, const TRow& b) { return CompareCellText(a.Cells[col], b.Cells[col]) < 0; });
  // Reversing after a stable sort also reverses the list order of equal rows.
  if (!SortAsc) std::reverse(RowList.begin(), RowList.end());
}

void TPastReportsModel::ClickHeading(int column, TProgramSettings& settings) {
  if (column < 0 || column >= kColumns) return;
  if (column == SortCol)
    SortAsc = !SortAsc;
  else {
    SortCol = column;
    SortAsc = true;
  }
  settings.PastReportsSortCol = SortCol;
  settings.PastReportsSortAsc = SortAsc;
  Sort();
}

int DeletePastReportFiles(const TPastReportsModel& model, const std::vector<int>& selectedRows,
                          TOperatorConsole& console) {
  int deleted = 0;
  // Rows are processed from the last selected to the first.
  for (auto it = selectedRows.rbegin(); it != selectedRows.rend(); ++it) {
    if (*it < 0 || *it >= static_cast<int>(model.Rows().size())) continue;
    const std::string& path = model.Rows()[static_cast<std::size_t>(*it)].Path;
    if (path.empty()) continue;  // the " no files" row
    struct stat st {};
    // lstat examines a symbolic link itself, so a link fails the regular-file test below and is
    // reported as undeletable.
    if (::lstat(path.c_str(), &st) != 0) {
      console.ShowError(Format("Report file not found: %s", {path}), 1319);
      // Processing stops at the first failure, and the count covers only the files deleted before
      // it.
      break;
    }
    if (!S_ISREG(st.st_mode) || ::unlink(path.c_str()) != 0) {
      console.ShowError(Format("Unable to delete report file: %s", {path}), 1342);
      break;
    }
    ++deleted;
  }
  return deleted;
}

}  // namespace qvs
