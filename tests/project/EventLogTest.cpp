// The event log and reference sample log: file names and first lines, line format, rotation, line
// access across files, the search by time, compressed files, damaged files and folders, and the
// window-free display.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <regex>

#include "TempFolder.h"
#include "core/TextForms.h"
#include "project/EventLog.h"
#include "project/EventLogDisplay.h"

namespace qvs {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::TTempFolder;

constexpr TDateTime kStart = 45366.5;  // 2024-03-15 12:00:00

// Fixture for the log tests: each test gets its own temporary folder, a clock that reads Now, and
// a list of the problems the log reports, so a test moves time only by assigning Now.
class EventLog : public ::testing::Test {
 protected:
  // Opens or creates the log in the folder's "Event Log" subfolder; the clock lambda reads Now at
  // every call, so changes to Now after opening still stamp later lines, and every problem message
  // is appended to Problems for HasProblem.
  std::unique_ptr<TEventLogFile> Open(int maxLines = kEventLogMaxLines, bool compressed = false,
                                      const std::string& prefix = std::string(kEventLogPrefix)) {
    TEventLogOptions options;
    options.Clock = [this] { return Now; };
    options.OnProblem = [this](const std::string& p) { Problems.push_back(p); };
    return TEventLogFile::OpenEventLog(Folder.Folder() + "Event Log", prefix, maxLines, compressed, options);
  }
  // Names of the ".log" files in the log folder, sorted by name, so a test can compare the order
  // the names sort in with the order the log keeps its files.
  std::vector<std::string> LogFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Folder.Folder() + "Event Log"))
      if (e.path().extension() == ".log") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Splits a file at each CR LF; text after the last CR LF fails the test instead of counting as a
  // line, so a partly written last line is caught.
  std::vector<std::string> FileLines(const std::string& path) const {
    std::vector<std::string> lines;
    const std::string text = ReadWholeFile(path);
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
      if (end == std::string::npos) break;
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }
  // True when any reported problem contains part; messages are matched by a fragment because they
  // also carry paths and counts.
  bool HasProblem(const std::string& part) const {
    for (const auto& p : Problems)
      if (p.find(part) != std::string::npos) return true;
    return false;
  }

  TTempFolder Folder;
  TDateTime Now = kStart;
  std::vector<std::string> Problems;
};

// Both flag values are tried because the first line records the Compressed flag; the folder "new"
// does not exist beforehand, so opening must create both levels.
TEST_F(EventLog, AFolderWithoutLogFilesGetsOneFileWhoseFirstLineAnnouncesIt) {
  for (const bool compressed : {false, true}) {
    TTempFolder folder;
    TEventLogOptions options;
    options.Clock = [] { return kStart; };
    auto log = TEventLogFile::OpenEventLog(folder.Folder() + "new/Event Log", kSampleLogPrefix, kEventLogMaxLines,
                                           compressed, options);
    ASSERT_EQ(log->LineCount(), 1);
    const std::string path = log->CurrentFileName();
    // The name is the prefix, a blank and the clock time as yymmddhhmmss, here 240315120000 for
    // kStart.
    EXPECT_EQ(path, folder.Folder() + "new/Event Log/QVS Reference Samples 240315120000.log");
    EXPECT_EQ(log->GetLine(1), "45366.500000000INew log file created;File," + path + ";Compressed," +
                                   (compressed ? "Yes" : "No"));
    // The announcement must already be on disk while the log is still open, since nothing has been
    // closed yet.
    EXPECT_EQ(ReadWholeFile(path), log->GetLine(1) + "\r\n") << "on disk before close";
  }
}

TEST_F(EventLog, EachLineReachesTheFileBeforeAddEntryReturnsWithBreaksAndTabsAsBlanks) {
  auto log = Open();
  // One second later: 45366.5 plus one second of a day prints as 45366.500011574, the time field
  // keeping nine decimals.
  Now = kStart + kOneSecond;
  log->AddEntry('!', "QVS startup");
  // Each tab, CR, LF or CR LF becomes one blank, so the "\r\n\r\n" between e and f gives two
  // blanks.
  log->AddInfo("a\tb\r\nc\rd\ne\r\n\r\nf");
  log->AddAlert(";Time QVS running,1 hour");
  const auto lines = FileLines(log->CurrentFileName());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "45366.500011574!QVS startup");
  EXPECT_EQ(lines[2], "45366.500011574Ia b c d e  f");
  EXPECT_EQ(lines[3], "45366.500011574!;Time QVS running,1 hour");
  EXPECT_EQ(log->LineCount(), 4);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(log->GetLine(i), lines[static_cast<std::size_t>(i) - 1]);
  // The time field is right-aligned to 15 characters, so -1.25 gets three leading blanks before
  // "-1.250000000".
  EXPECT_EQ(TEventLogFile::FormatLine(-1.25, 'R', "x"), "   -1.250000000Rx");
}

TEST_F(EventLog, LinePartsAreReadByPosition) {
  const struct {
    std::string Line;
    TDateTime Time;
    char Kind;
    std::string Text;
  } cases[] = {
      {"45366.500000000R20.100;Reference ID,HART 1502", 45366.5, 'R', "20.100"},
      {"45366.500000000!QVS startup", 45366.5, '!', "QVS startup"},
      {"   -1.250000000Ix", -1.25, 'I', "x"},
      {"not a time stamp here", 0, 'p', " here"},
      {"45366.5", 45366.5, '\0', ""},
      {"", 0, '\0', ""},
      {"45366.500000000I" + std::string(2000, 'x'), 45366.5, 'I', std::string(1024, 'x')},
  };
  // Parts are read by position: characters 0 to 14 give the time, character 15 the kind, the rest
  // the text; in "not a time stamp here" the first 15 characters give time 0, 'p' is the kind and
  // " here" the text, a 7-character line has a time but no kind or text, and text past 1024
  // characters is cut to 1024.
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(TEventLogFile::LineTime(c.Line), c.Time) << c.Line;
    EXPECT_EQ(TEventLogFile::LineKind(c.Line), c.Kind) << c.Line;
    EXPECT_EQ(TEventLogFile::LineText(c.Line), c.Text) << c.Line;
  }
}

TEST_F(EventLog, TheLineAfterAFullFileStartsANewFileThatAnnouncesItself) {
  auto log = Open();
  for (int i = 2; i <= 10000; ++i) log->AddInfo("Line " + std::to_string(i));
  ASSERT_EQ(log->Files().size(), 1u);
  const std::string first = log->CurrentFileName();
  // One minute later, so the second file's name and stamps differ from the first's: 240315120100
  // and 45366.500694444.
  Now += kOneMinute;
  log->AddInfo("Line 10001");
  ASSERT_EQ(log->Files().size(), 2u);
  const std::string second = log->CurrentFileName();
  EXPECT_EQ(second, Folder.Folder() + "Event Log/QVS Events 240315120100.log");
  EXPECT_EQ(FileLines(first).size(), 10000u);
  // A rotated file opens with "Event file created" and its own path rather than the "New log file
  // created" line of a new folder, and that announcement counts as a log line.
  EXPECT_EQ(FileLines(second), (std::vector<std::string>{"45366.500694444IEvent file created;File," + second,
                                                         "45366.500694444ILine 10001"}));
  EXPECT_EQ(log->LineCount(), 10002);
  EXPECT_EQ(log->Files()[1].FirstLine, 10001);
}

TEST_F(EventLog, FilesStartedInTheSameSecondOrAfterTheClockWentBackSortInTheOrderOfCreation) {
  // Three lines a file: the announcement plus 20 entries give seven files, most of them started
  // within the same clock second.
  auto log = Open(3);
  for (int i = 0; i < 20; ++i) {
    if (i == 10) Now -= 1;  // the clock set back a day
    log->AddInfo("Line " + std::to_string(i));
  }
  const auto names = LogFiles();
  // The directory's name order must equal the log's own file order; a second file of the same
  // second gets the suffix "_0001".
  ASSERT_EQ(names.size(), log->Files().size());
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(Folder.Folder() + "Event Log/" + names[i], log->Files()[i].Path) << i;
  EXPECT_EQ(names[1], "QVS Events 240315120000_0001.log");
  // A fresh log reading the same folder must rebuild the same line sequence, which only works when
  // name order is creation order.
  auto reopened = Open(3);
  ASSERT_EQ(reopened->LineCount(), log->LineCount());
  for (int i = 1; i <= log->LineCount(); ++i) EXPECT_EQ(reopened->GetLine(i), log->GetLine(i)) << i;
}

TEST_F(EventLog, LinesAreFoundByNumberAcrossFilesAndBadNumbersGiveTheirTexts) {
  // Four lines a file: 31 lines, the announcement plus 30 entries, across eight files, the last
  // holding three.
  auto log = Open(4);
  for (int i = 0; i < 30; ++i) {
    Now += kOneSecond;
    log->AddInfo("Entry " + std::to_string(i));
  }
  // Closed so that the second log has to read every line back from the files.
  log->CloseEventLog();
  auto reopened = Open(4);
  ASSERT_EQ(reopened->LineCount(), log->LineCount());
  // Every file is read again from disk; visit them out of order so both caches are used.
  for (const int n : {1, 40, 5, 2, 39, 6, 1, 20, 21, 3})
    if (n <= log->LineCount()) {
      EXPECT_EQ(reopened->GetLine(n), log->GetLine(n)) << n;
    }
  // A number outside 1 to LineCount gives a message line in place of a log line.
  EXPECT_EQ(reopened->GetLine(0), "Invalid log file index (0)");
  EXPECT_EQ(reopened->GetLine(-3), "Invalid log file index (-3)");
  EXPECT_EQ(reopened->GetLine(reopened->LineCount() + 1),
            "Invalid log file index (" + std::to_string(reopened->LineCount() + 1) + ")");
  // The third file is deleted after opening: its lines stay in the index, Files()[2].FirstLine
  // being 9, but reading them fails.
  fs::remove(reopened->Files()[2].Path);
  EXPECT_EQ(reopened->GetLine(reopened->Files()[2].FirstLine),
            "Exception - line not found (" + std::to_string(reopened->Files()[2].FirstLine) + ")");
  // The failure message carries no time stamp, so LineTime reads 0 from it.
  EXPECT_EQ(TEventLogFile::LineTime(reopened->GetLine(reopened->Files()[2].FirstLine)), 0);
}

TEST_F(EventLog, FindLineByTimeGivesExactlyTheLastLineBeforeTheTime) {
  // Lines stamped at whole minutes 1, 2, 2, 3, ... across several files.
  auto log = Open(7);
  // Seven lines a file: the announcement at minute 0 plus 13 entries give 14 lines over two files,
  // with equal stamps at minutes 2 and 8.
  for (const int minute : {1, 2, 2, 3, 5, 8, 8, 8, 13, 21, 34, 55, 89}) {
    Now = kStart + minute * kOneMinute;
    log->AddEntry('R', "20.000");
  }
  const auto lastBefore = [&](TDateTime t) {
    int result = 1;
    for (int i = 1; i <= log->LineCount(); ++i)
      if (TEventLogFile::LineTime(log->GetLine(i)) < t) result = i;
    return result;
  };
  // Every whole minute from 2 before the start to 95 after, exactly and 1 ms either side, to catch
  // off-by-one results at equal stamps and at the file boundary.
  for (int minute = -2; minute <= 95; ++minute)
    for (const double offset : {-kOneMillisecond, 0.0, kOneMillisecond}) {
      const TDateTime t = kStart + minute * kOneMinute + offset;
      EXPECT_EQ(log->FindLineByTime(t), lastBefore(t)) << minute << " " << offset;
    }
  EXPECT_EQ(log->FindLineByTime(0), 1);
  EXPECT_EQ(log->FindLineByTime(1e9), log->LineCount());
}

TEST_F(EventLog, FindLineByTimeStaysExactWhenTheClockWasSetBack) {
  // Five lines a file, with stamps that go back (30 then 5, 40 then 7), so stamps are not in order
  // across lines or files.
  auto log = Open(5);
  for (const int minute : {10, 20, 30, 5, 6, 40, 7, 50}) {
    Now = kStart + minute * kOneMinute;
    log->AddEntry('R', "1");
  }
  for (int minute = 0; minute <= 60; ++minute) {
    const TDateTime t = kStart + minute * kOneMinute;
    int expected = 1;
    for (int i = 1; i <= log->LineCount(); ++i)
      if (TEventLogFile::LineTime(log->GetLine(i)) < t) expected = i;
    EXPECT_EQ(log->FindLineByTime(t), expected) << minute;
  }
}

// Compresses text with zlib at level 3; the buffer is sized by compressBound and then trimmed to
// the length compress2 reports.
std::string Compressed(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
            static_cast<uLong>(text.size()), 3);
  out.resize(size);
  return out;
}

TEST_F(EventLog, CompressedAndPlainFilesAreReadWhateverTheLogsFlag) {
  // The older file compressed, the newer plain; by name order the compressed one is the first file
  // and the plain one the current file.
  Folder.Write("Event Log/QVS Events 240101000000.log", Compressed("45292.000000000Ione\r\n45292.000000000Itwo\r\n"));
  Folder.Write("Event Log/QVS Events 240102000000.log", "45293.000000000Ithree\r\n");
  // Both flag values must read the same three lines; each pass also appends one line, and its log
  // is destroyed at the end of the pass.
  for (const bool compressed : {false, true}) {
    auto log = Open(kEventLogMaxLines, compressed);
    ASSERT_GE(log->LineCount(), 3);
    EXPECT_EQ(log->GetLine(1), "45292.000000000Ione");
    EXPECT_EQ(log->GetLine(2), "45292.000000000Itwo");
    EXPECT_EQ(log->GetLine(3), "45293.000000000Ithree");
    log->AddInfo(compressed ? "added compressed" : "added plain");
  }
  // The compressed log compressed its current file at close; it reads back whole.
  const std::string current = Folder.Folder() + "Event Log/QVS Events 240102000000.log";
  // After the compressed pass the current file no longer starts with the digits of a time stamp.
  EXPECT_EQ(ReadWholeFile(current).substr(0, 2), "\x78\x5E");
  auto log = Open();
  // No new announcement: the reopened log has the three old lines and the two added ones, 5 in
  // all.
  ASSERT_EQ(log->LineCount(), 5);
  EXPECT_EQ(TEventLogFile::LineText(log->GetLine(4)), "added plain");
  EXPECT_EQ(TEventLogFile::LineText(log->GetLine(5)), "added compressed");
  // Adding to a compressed current file writes it plain again first.
  log->AddInfo("after");
  // The rewritten current file holds three, added plain, added compressed and after: four lines,
  // each ending in CR LF.
  EXPECT_EQ(FileLines(current).size(), 4u);
  // The streamed Problems.front() is only evaluated when the expectation fails, so it never runs
  // on an empty list.
  EXPECT_TRUE(Problems.empty()) << Problems.front();
}

TEST_F(EventLog, AFileThatDoesNotDecompressKeepsTheLinesBeforeTheFaultAndSaysWhatWasLost) {
  std::string text;
  // 2000 lines, compressed and then cut to half the compressed bytes, so decompression stops
  // partway through.
  for (int i = 0; i < 2000; ++i) text += "45292.000000000Iline " + std::to_string(i) + "\r\n";
  const std::string z = Compressed(text);
  Folder.Write("Event Log/QVS Events 240101000000.log", z.substr(0, z.size() / 2));
  Folder.Write("Event Log/QVS Events 240102000000.log", "45293.000000000Inext\r\n");
  auto log = Open();
  // Some but not all lines survive; 2001 would be all 2000 plus the next file's line.
  EXPECT_GT(log->LineCount(), 1);
  EXPECT_LT(log->LineCount(), 2001);
  EXPECT_EQ(log->GetLine(1), "45292.000000000Iline 0");
  EXPECT_TRUE(HasProblem("QVS Events 240101000000.log does not decompress (the compressed data ends early)"))
      << (Problems.empty() ? "" : Problems.front());
  // The damaged file does not hide the one after it: the last line comes from the plain file.
  EXPECT_EQ(TEventLogFile::LineText(log->GetLine(log->LineCount())), "next");
}

TEST_F(EventLog, LinesLongerThanOneMegabyteAreCutAndReported) {
  // One 3 MiB line followed by a short one; the long line is cut, not split, so the file still
  // reads as two lines.
  Folder.Write("Event Log/QVS Events 240101000000.log",
               "45292.000000000I" + std::string(3 * 1024 * 1024, 'x') + "\r\n45292.000000000Ishort\r\n");
  auto log = Open();
  ASSERT_EQ(log->LineCount(), 2);
  EXPECT_EQ(log->GetLine(1).size(), kEventLogMaxLineLength);
  EXPECT_EQ(log->GetLine(2), "45292.000000000Ishort");
  // Lines cut while reading are reported by their count.
  EXPECT_TRUE(HasProblem("1 lines of log file"));
  // A 2 MiB entry is 2097152 bytes, the figure the message must give; the line written to disk
  // must equal the cut line kept in memory.
  log->AddInfo(std::string(2 * 1024 * 1024, 'y'));
  EXPECT_TRUE(HasProblem("A log entry of 2097152 bytes was cut to 1 MB"));
  EXPECT_LE(log->GetLine(3).size(), kEventLogMaxLineLength);
  EXPECT_EQ(FileLines(log->CurrentFileName()).back(), log->GetLine(3));
}

TEST_F(EventLog, AFileDeletedWhileInUseIsWrittenAgainFromMemory) {
  auto log = Open();
  log->AddInfo("one");
  // The current file is removed behind the log's back; the next AddInfo must notice and write the
  // announcement and "one" again before appending.
  fs::remove(log->CurrentFileName());
  log->AddInfo("two");
  EXPECT_TRUE(HasProblem("was deleted while in use; its 2 lines are written again from memory"));
  const auto lines = FileLines(log->CurrentFileName());
  // Announcement, "one" and "two".
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(TEventLogFile::LineText(lines[1]), "one");
  EXPECT_EQ(TEventLogFile::LineText(lines[2]), "two");
}

TEST_F(EventLog, AFolderThatCannotBeWrittenKeepsTheLinesInMemoryAndSaysSo) {
  // A regular file named "blocked" stands where the log folder's parent should be, so the folder
  // cannot be created.
  Folder.Write("blocked", "a file where the folder should be");
  TEventLogOptions options;
  options.OnProblem = [this](const std::string& p) { Problems.push_back(p); };
  auto log = TEventLogFile::OpenEventLog(Folder.Folder() + "blocked/Event Log", kEventLogPrefix, 10, false, options);
  log->AddInfo("kept");
  // Lines still count and read back from memory although none reached disk.
  EXPECT_EQ(log->LineCount(), 2);
  EXPECT_EQ(TEventLogFile::LineText(log->GetLine(2)), "kept");
  EXPECT_TRUE(HasProblem("Cannot create the log folder"));
  EXPECT_TRUE(HasProblem("lines are kept in memory until it can be written"));
  // Closing reports the lines never written: the announcement and "kept".
  log->CloseEventLog();
  EXPECT_TRUE(HasProblem("2 lines could not be written to log file"));
}

TEST_F(EventLog, TwoLogsOnOneFolderTakeInEachOthersLinesAndRotateOnce) {
  // Two logs on one folder with the same limit; their entries alternate, a then b, each one second
  // apart.
  auto a = Open(5);
  auto b = Open(5);
  for (int i = 0; i < 12; ++i) {
    Now += kOneSecond;
    a->AddInfo("a" + std::to_string(i));
    Now += kOneSecond;
    b->AddInfo("b" + std::to_string(i));
  }
  // b wrote the last entry, so a refreshes to take it in; afterwards both must hold the same lines
  // in the same files.
  a->Refresh();
  ASSERT_EQ(a->LineCount(), b->LineCount());
  ASSERT_EQ(a->Files().size(), b->Files().size());
  for (int i = 1; i <= a->LineCount(); ++i) EXPECT_EQ(a->GetLine(i), b->GetLine(i)) << i;
  // A third log sees the same line count; no file over five lines shows that only one of the two
  // logs rotated at each full file, and within each file stamps never go back.
  auto c = Open(5);
  ASSERT_EQ(c->LineCount(), a->LineCount());
  for (const auto& f : c->Files()) {
    EXPECT_LE(f.LineCount, 5) << f.Path;
    const auto lines = FileLines(f.Path);
    for (std::size_t i = 1; i < lines.size(); ++i)
      EXPECT_LE(TEventLogFile::LineTime(lines[i - 1]), TEventLogFile::LineTime(lines[i])) << f.Path;
  }
  EXPECT_TRUE(Problems.empty()) << Problems.front();
}

// --- the display --------------------------------------------------------------------------------------

class EventLogView : public EventLog {
 protected:
  // Ten lines: the announcement at kStart, then "Event 2" to "Event 10", line n stamped at minute
  // n.
  void SetUp() override {
    Log = Open();
    for (int i = 2; i <= 10; ++i) {
      Now = kStart + i * kOneMinute;
      Log->AddInfo("Event " + std::to_string(i));
    }
  }
  std::unique_ptr<TEventLogFile> Log;
};

TEST_F(EventLogView, RowsShowTheNewestLineAtTheTopAndFollowNewLinesOnlyWhenItIsInView) {
  TEventLogFileDisplay view(*Log);
  view.SetVisibleRows(4);
  EXPECT_EQ(view.TopLine(), 10);
  EXPECT_EQ(view.LineOfRow(1), 10);
  EXPECT_EQ(view.LineOfRow(4), 7);
  EXPECT_EQ(view.LineOfRow(5), 0);
  const TEventRowCells row = view.Row(1);
  EXPECT_EQ(row.Date, "15/03/24");
  EXPECT_EQ(row.Time, "12:10:00");
  EXPECT_EQ(row.Event, "Event 10");
  EXPECT_EQ(row.Icon, TEventKindIcon::Information);

  Log->AddAlert("QVS startup");
  EXPECT_EQ(view.TopLine(), 11) << "the newest line was in view";
  // PageDown moves four lines older: 11 - 4 = 7.
  view.PageDown();
  EXPECT_EQ(view.TopLine(), 7);
  Log->AddInfo("unseen");
  EXPECT_EQ(view.TopLine(), 7) << "an older page stays where it is";
  EXPECT_EQ(view.ScrollMaximum(), 12);
  EXPECT_EQ(view.ScrollPosition(), 6);
  EXPECT_EQ(view.ScrollHint(), "6");
  view.SetScrollPosition(1);
  EXPECT_EQ(view.TopLine(), 12);
}

TEST_F(EventLogView, PagingAndTheWheelStayWithinTheLog) {
  TEventLogFileDisplay view(*Log);
  view.SetVisibleRows(4);
  // Already at the newest line, PageUp leaves the top at 10.
  view.PageUp();
  EXPECT_EQ(view.TopLine(), 10) << "already at the newest line";
  // 10 to 6 to 2, then clamped at 1 rather than -2.
  view.PageDown();
  view.PageDown();
  EXPECT_EQ(view.TopLine(), 2);
  view.PageDown();
  EXPECT_EQ(view.TopLine(), 1);
  view.PageDown();
  EXPECT_EQ(view.TopLine(), 1);
  view.PageUp(/*shift=*/true);
  EXPECT_EQ(view.TopLine(), 1);
  view.PageUp();
  EXPECT_EQ(view.TopLine(), 5);

  // The first three wheel steps move the selection down the page to row 4 without scrolling; the
  // fourth scrolls one line, 5 to 4.
  view.WheelDown();
  view.WheelDown();
  view.WheelDown();
  EXPECT_EQ(view.SelectedRow(), 4);
  view.WheelDown();
  EXPECT_EQ(view.TopLine(), 4);
  for (int i = 0; i < 10; ++i) view.WheelDown();
  EXPECT_EQ(view.TopLine(), 1) << "never below line 1";
  view.ClickRow(1);
  for (int i = 0; i < 20; ++i) view.WheelUp();
  EXPECT_EQ(view.TopLine(), 10) << "never above the newest line";
  view.KeyDown();
  view.KeyDown(true);
  EXPECT_EQ(view.SelectedRow(), 2);
  EXPECT_EQ(view.SelectedLine(), 9);
}

TEST_F(EventLogView, TheDetailOfAShutdownEntrySplitsItsPartsIntoRowsAndCells) {
  Now = kStart + 20 * kOneMinute;
  Log->AddAlert("QVS shutdown;Time QVS running,1 hour, 5 minutes;Time Windows running,3 days, 2 hours");
  TEventLogFileDisplay view(*Log);
  EXPECT_EQ(view.Row(1).Event, "QVS shutdown ...");
  EXPECT_EQ(view.Row(1).Icon, TEventKindIcon::Alert);
  // Each detail row is a list of cells, each with a leading blank: the line number, the date split
  // into day and time, then one row per ";name,value,value" part split at commas, so ", 5 minutes"
  // keeps its own blank after the added one.
  const std::vector<std::vector<std::string>> expected{
      {" Event Line 11"},
      {" Date", " Fri 15 Mar 2024", " 12:20:00"},
      {" Time QVS running", " 1 hour", "  5 minutes"},
      {" Time Windows running", " 3 days", "  2 hours"},
  };
  EXPECT_EQ(view.DetailRows(), expected);
  view.SetVisibleRows(4);
  view.SetTopLine(1);
  view.ClickRow(2);
  EXPECT_EQ(view.DetailRows()[0], std::vector<std::string>{" Event Line ---"});
  EXPECT_EQ(view.DetailRows().size(), 2u);
}

TEST(EventLogViewGeometry, RowsAndTheEventColumnFillTheGrid) {
  // Only the results are pinned: a 200-high grid with 18-high rows gives 13 rows, and 600 width
  // with the three given widths leaves 440 for the event column.
  EXPECT_EQ(TEventLogFileDisplay::GridRowCount(200, 18), 13);
  EXPECT_EQ(TEventLogFileDisplay::EventColumnWidth(600, 72, 64, 20), 440);
  // Each kind character maps to an icon; a kind without its own icon, such as 'R', gives None.
  EXPECT_EQ(EventKindIcon('v'), TEventKindIcon::OK);
  EXPECT_EQ(EventKindIcon('W'), TEventKindIcon::Warning);
  EXPECT_EQ(EventKindIcon('E'), TEventKindIcon::Error);
  EXPECT_EQ(EventKindIcon('R'), TEventKindIcon::None);
}

}  // namespace
}  // namespace qvs
