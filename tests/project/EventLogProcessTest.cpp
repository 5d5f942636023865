// The logs across processes: a process killed while adding lines loses none it added, and two
// processes adding lines at full speed to one log keep every line whole, in time order within its
// file, with rotations that agree.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <regex>
#include <thread>

#include "TempFolder.h"
#include "core/TextForms.h"
#include "project/EventLog.h"

namespace qvs {
namespace {

using test::ReadWholeFile;
using test::TTempFolder;

// A line is a 15-character time stamp (five digits, a point and nine digits), the kind 'I' at
// index 15, then one of the texts these tests write starting at index 16.
const std::regex kWholeLine(R"(\d{5}\.\d{9}I(Line|A|B|New log file created;File,|Event file created;File,).*)");

// Splits on CRLF; an empty file gives no lines. A last piece without CRLF is kept with "<no line
// break>" appended, so it still counts in lines.size() and shows in failure messages. For example,
// "a\r\nb" gives {"a", "b<no line break>"}.
std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = ReadWholeFile(path);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line break>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Ends a child process without running the parent's test machinery.
[[noreturn]] void ChildExit(int status) { ::_exit(status); }

// Each of 20 rounds forks a child that adds lines without end to the same log, kills it at a
// random moment, reopens the log and checks that this round's lines run 0, 1, 2, … with no gap.
TEST(EventLogProcesses, AProcessKilledWhileAddingLinesLosesNoLineItAdded) {
  TTempFolder folder;
  const std::string logFolder = folder.Folder() + "Event Log";
  std::mt19937 random(11);
  // Each round scans from the previous round's last line, so earlier rounds' lines are not counted
  // again; they still have to match kWholeLine.
  int linesBefore = 1;
  for (int round = 0; round < 20; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      auto log = TEventLogFile::OpenEventLog(logFolder, kEventLogPrefix, 400);
      for (int i = 0;; ++i) {
        log->AddInfo("Line " + std::to_string(round) + " " + std::to_string(i));
        // An index is reported only after AddInfo has returned, so every reported line must be in
        // the log.
        if (::write(fds[1], &i, sizeof i) != sizeof i) ChildExit(1);
      }
    }
    ::close(fds[1]);
    // random() % 60 gives 0 to 59, so the child runs for 5 to 64 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 60));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // reported stays -1 if the child was killed before reporting a line; next must then be 0 or 1.
    int reported = -1, value = 0;
    while (::read(fds[0], &value, sizeof value) == sizeof value) reported = value;
    ::close(fds[0]);

    auto log = TEventLogFile::OpenEventLog(logFolder, kEventLogPrefix, 400);
    int next = 0;
    const std::string prefix = "Line " + std::to_string(round) + " ";
    for (int n = linesBefore; n <= log->LineCount(); ++n) {
      const std::string line = log->GetLine(n);
      ASSERT_TRUE(std::regex_match(line, kWholeLine)) << "round " << round << " line " << n << ": " << line;
      // Skips the 15-character time stamp and the kind letter.
      const std::string text = line.substr(16);
      if (text.rfind(prefix, 0) == 0) {
        ASSERT_EQ(text, prefix + std::to_string(next)) << "round " << round;
        ++next;
      }
    }
    // Every reported line is there; the one being added at the kill may be too.
    EXPECT_GE(next, reported + 1) << "round " << round;
    EXPECT_LE(next, reported + 2) << "round " << round;
    // No file may grow past the 400-line limit given to OpenEventLog, even when a kill lands
    // mid-rotation.
    for (const auto& f : log->Files()) EXPECT_LE(f.LineCount, 400) << f.Path;
    linesBefore = log->LineCount();
  }
}

TEST(EventLogProcesses, TwoProcessesAddingAtFullSpeedKeepEveryLineWholeAndInOrderAcrossRotations) {
  TTempFolder folder;
  const std::string logFolder = folder.Folder() + "Event Log";
  constexpr int kLines = 5000;
  constexpr int kMaxLines = 700;
  {
    // Both start from an existing log, so neither announces a new one.
    auto log = TEventLogFile::OpenEventLog(logFolder, kSampleLogPrefix, kMaxLines);
  }
  // Both children wait at a start line (the pipe's closing) so that they add lines at the same time.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      ::close(start[1]);
      auto log = TEventLogFile::OpenEventLog(logFolder, kSampleLogPrefix, kMaxLines);
      char byte;
      // read returns 0 only once every write end is closed. The parent closes its write end after
      // forking both children, so neither child starts early; any byte or error ends the child
      // with status 1.
      if (::read(start[0], &byte, 1) != 0) ChildExit(1);
      const std::string tag = c == 0 ? "A " : "B ";
      for (int i = 0; i < kLines; ++i) log->AddInfo(tag + std::to_string(i));
      log->CloseEventLog();
      ChildExit(0);
    }
  }
  ::close(start[0]);
  ::close(start[1]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  auto log = TEventLogFile::OpenEventLog(logFolder, kSampleLogPrefix, kMaxLines);
  std::map<char, int> next{{'A', 0}, {'B', 0}};
  int rotations = 0;
  for (std::size_t f = 0; f < log->Files().size(); ++f) {
    const auto& file = log->Files()[f];
    const auto lines = FileLines(file.Path);
    ASSERT_EQ(static_cast<int>(lines.size()), file.LineCount) << file.Path;
    EXPECT_LE(file.LineCount, kMaxLines) << file.Path;
    if (f > 0) {
      // substr(15) starts at the kind letter. Each file after the first must open by naming its
      // own path.
      EXPECT_EQ(lines.front().substr(15), "IEvent file created;File," + file.Path);
      ++rotations;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_TRUE(std::regex_match(lines[i], kWholeLine)) << file.Path << " line " << i << ": " << lines[i];
      // Times never decrease within a file, even with two writers.
      if (i > 0) EXPECT_LE(TEventLogFile::LineTime(lines[i - 1]), TEventLogFile::LineTime(lines[i])) << file.Path;
      // Index 16 is the first character of the text. Only "A n" and "B n" lines are counted per
      // writer.
      const char tag = lines[i][16];
      if ((tag == 'A' || tag == 'B') && lines[i][17] == ' ') {
        ASSERT_EQ(lines[i].substr(18), std::to_string(next[tag])) << file.Path << " line " << i;
        ++next[tag];
      }
    }
    // Only the last file may be less than full.
    if (f + 1 < log->Files().size()) EXPECT_EQ(file.LineCount, kMaxLines) << "only full files are finished";
  }
  EXPECT_EQ(next['A'], kLines);
  EXPECT_EQ(next['B'], kLines);
  // One line from the first opening, 2 × 5000 added lines and one announcement per rotation: 10001
  // + rotations.
  EXPECT_EQ(log->LineCount(), 1 + 2 * kLines + rotations);
}

}  // namespace
}  // namespace qvs
