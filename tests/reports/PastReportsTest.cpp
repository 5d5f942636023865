// The past reports list and its grid model.

#include "reports/PastReports.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "RecordingConsole.h"
#include "TempFolder.h"
#include "core/DateTime.h"

namespace qvs {
namespace {

using test::TTempFolder;

// With a maximum of 10 and a full list, one more path pushes out the front entry, so the list
// stays at 10 and keeps its order with the new path at the back.
TEST(PastReportsTest, AddingDropsTheOldestPathsFirst) {
  TProgramSettings s;
  s.MaxPastReportsEntries = 10;
  for (int i = 0; i < 10; ++i) s.PastReports.push_back("/r/" + std::to_string(i) + ".pdf");
  AddPastReport(s, "/r/new.pdf");
  ASSERT_EQ(s.PastReports.size(), 10u);
  EXPECT_EQ(s.PastReports.front(), "/r/1.pdf");
  EXPECT_EQ(s.PastReports.back(), "/r/new.pdf");
  // A list longer than the maximum (the maximum was lowered) is cut to it.
  for (int i = 0; i < 20; ++i) s.PastReports.push_back("/r/more" + std::to_string(i) + ".pdf");
  AddPastReport(s, "/r/last.pdf");
  ASSERT_EQ(s.PastReports.size(), 10u);
  // 10 + 20 + 1 = 31 paths are cut to the last 10: more11 to more19, then the new one.
  EXPECT_EQ(s.PastReports.front(), "/r/more11.pdf");
  EXPECT_EQ(s.PastReports.back(), "/r/last.pdf");
}

// Converts the local time to universal time, then to Unix seconds, dropping the fraction. Both the
// access and the modification time get that value. The ASSERT only ends this helper, not the
// calling test.
void SetModificationTime(const std::string& path, TDateTime localTime) {
  const double unixSeconds = DateTimeToUnix(LocalToUniversal(localTime));
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unixSeconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Gathers one cell from each row, in the model's current sort order.
std::vector<std::string> Column(const TPastReportsModel& m, int col) {
  std::vector<std::string> cells;
  for (const auto& row : m.Rows()) cells.push_back(row.Cells[static_cast<std::size_t>(col)]);
  return cells;
}

TEST(PastReportsTest, GridShowsExistingFilesSortedByAnyColumnInEitherDirection) {
  TTempFolder tmp;
  const std::string a = tmp.Write("b/apple.pdf", std::string(1234567, 'x'));
  const std::string b = tmp.Write("a/Banana.pdf", std::string(99, 'x'));
  const std::string c = tmp.Write("c/cherry.pdf", std::string(5000, 'x'));
  SetModificationTime(a, EncodeDateTime(2026, 1, 2, 3, 4, 5));
  SetModificationTime(b, EncodeDateTime(2025, 12, 31, 23, 59, 59));
  SetModificationTime(c, EncodeDateTime(2026, 1, 2, 3, 4, 6));

  TProgramSettings s;
  // The missing file sits between existing ones to show that a refresh only skips it.
  s.PastReports = {c, tmp.File("gone.pdf"), a, b};
  TPastReportsModel m;
  m.Refresh(s, TFormatSettings::Invariant());
  ASSERT_EQ(m.Rows().size(), 3u) << "a deleted file is not shown";
  EXPECT_EQ(s.PastReports.size(), 4u) << "but stays in the list";
  // apple comes before Banana, so names are not compared byte by byte.
  EXPECT_EQ(Column(m, 0), (std::vector<std::string>{"apple.pdf", "Banana.pdf", "cherry.pdf"}));
  EXPECT_EQ(m.Rows()[0].Cells[1], tmp.Folder() + "b/");
  // Sizes are padded to ten characters with thousands separators, and times read year month day.
  EXPECT_EQ(m.Rows()[0].Cells[2], " 1,234,567");
  EXPECT_EQ(m.Rows()[0].Cells[3], "2026 01 02 03:04:05");
  EXPECT_EQ(m.Rows()[0].Path, a);

  // Size and date texts sort as numbers and times would.
  m.ClickHeading(2, s);
  // All sizes share one width and spaces sort before digits, so comparing the text orders them by
  // value.
  EXPECT_EQ(Column(m, 2), (std::vector<std::string>{"        99", "     5,000", " 1,234,567"}));
  EXPECT_EQ(s.PastReportsSortCol, 2);
  EXPECT_TRUE(s.PastReportsSortAsc);
  m.ClickHeading(2, s);
  EXPECT_EQ(Column(m, 2), (std::vector<std::string>{" 1,234,567", "     5,000", "        99"}));
  EXPECT_FALSE(s.PastReportsSortAsc);
  // A click on another column sorts it ascending. By time the order is Banana (31 December), then
  // apple, then cherry, which is one second later.
  m.ClickHeading(3, s);
  EXPECT_EQ(Column(m, 0), (std::vector<std::string>{"Banana.pdf", "apple.pdf", "cherry.pdf"}));
  EXPECT_TRUE(s.PastReportsSortAsc);

  // The stored choice is used by the next refresh.
  s.PastReportsSortCol = 1;
  s.PastReportsSortAsc = false;
  m.Refresh(s, TFormatSettings::Invariant());
  EXPECT_EQ(Column(m, 0), (std::vector<std::string>{"cherry.pdf", "apple.pdf", "Banana.pdf"}));
}

TEST(PastReportsTest, NoFileGivesTheNoFilesRow) {
  TProgramSettings s;
  s.PastReports = {"/nonexistent/qvs/report.pdf"};
  TPastReportsModel m;
  m.Refresh(s, TFormatSettings::Invariant());
  // Empty() is true even though Rows() holds one row, the placeholder.
  ASSERT_TRUE(m.Empty());
  EXPECT_EQ(m.Rows()[0].Cells, (std::array<std::string, 4>{" no files", "", "", ""}));
  m.ClickHeading(1, s);  // sorting the placeholder keeps it
  EXPECT_TRUE(m.Empty());
}

TEST(PastReportsTest, CellTextsCompareAsTheGridSorts) {
  // Letters compare without regard to case first. Lower case goes first only when the texts differ
  // only in case. A prefix sorts before a longer text.
  EXPECT_LT(CompareCellText("apple", "Apple"), 0);
  EXPECT_LT(CompareCellText("Apple", "banana"), 0);
  EXPECT_GT(CompareCellText("Banana", "apple"), 0);
  EXPECT_EQ(CompareCellText("same", "same"), 0);
  EXPECT_LT(CompareCellText("abc", "abcd"), 0);
}

TEST(PastReportsTest, SortTrianglePointsUpForAscendingAndDownForDescending) {
  // From (100, 20), the pointing-up triangle has its tip 9 left and 2 down. Its base is 12 down
  // and spans 86 to 96. Pointing down puts the base on top and the tip below.
  const TSortTriangle up = SortTriangle(100, 20, true);
  EXPECT_EQ(up.Points[0].X, 91);
  EXPECT_EQ(up.Points[0].Y, 22);
  EXPECT_EQ(up.Points[1].X, 86);
  EXPECT_EQ(up.Points[1].Y, 32);
  EXPECT_EQ(up.Points[2].X, 96);
  EXPECT_EQ(up.Points[2].Y, 32);
  const TSortTriangle down = SortTriangle(100, 20, false);
  EXPECT_EQ(down.Points[0].Y, 22);
  EXPECT_EQ(down.Points[1].Y, 22);
  EXPECT_EQ(down.Points[2].X, 91);
  EXPECT_EQ(down.Points[2].Y, 32);
  EXPECT_EQ(up.Fill, 0x808080u);
  EXPECT_EQ(up.Outline, 0x000080u);
}

TEST(PastReportsTest, DeleteRemovesSelectedFilesLastFirstAndStopsAtAMissingOne) {
  TTempFolder tmp;
  TProgramSettings s;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) s.PastReports.push_back(tmp.Write(name, "pdf"));
  TPastReportsModel m;
  m.Refresh(s, TFormatSettings::Invariant());
  test::TRecordingConsole console;
  // Indexes are grid rows (a.pdf and c.pdf). The result counts files removed, and the settings
  // list is left unchanged.
  EXPECT_EQ(DeletePastReportFiles(m, {0, 2}, console), 2);
  EXPECT_TRUE(console.Boxes.empty());
  m.Refresh(s, TFormatSettings::Invariant());
  EXPECT_EQ(Column(m, 0), (std::vector<std::string>{"b.pdf", "d.pdf"}));
  EXPECT_EQ(s.PastReports.size(), 4u);

  // d.pdf vanished behind the grid's back: the last selected row is tried first and stops the rest.
  std::filesystem::remove(tmp.File("d.pdf"));
  // Rows 0 and 1 are now b.pdf and d.pdf. Since d.pdf is tried first and missing, nothing is
  // deleted, one box is shown and b.pdf survives.
  EXPECT_EQ(DeletePastReportFiles(m, {0, 1}, console), 0);
  ASSERT_EQ(console.Boxes.size(), 1u);
  EXPECT_EQ(console.Boxes[0].Text, "Report file not found: " + tmp.File("d.pdf"));
  EXPECT_EQ(console.Boxes[0].HelpContext, 1319);
  EXPECT_TRUE(std::filesystem::exists(tmp.File("b.pdf")));
}

}  // namespace
}  // namespace qvs
