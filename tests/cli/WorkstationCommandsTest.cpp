// The commands that use the workstation: run leaves its audit entry, log prints either log by lines
// and by time, settings shows and changes keys with validation.

#include <gtest/gtest.h>

#include <filesystem>

#include "CliTestSupport.h"
#include "TempFolder.h"
#include "demo/DemoProject.h"
#include "project/EventLog.h"
#include "project/Settings.h"

namespace qvs::cli::test {
namespace {

namespace fs = std::filesystem;

// Counts overlapping matches, because each search restarts one character past the previous match
// rather than past its end; for example "aaa" holds "aa" twice. An empty `what` matches at every
// position, giving text.size() + 1.
std::size_t CountOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class WorkstationCommands : public ::testing::Test {
 protected:
  // A fresh workstation for each test, set over the process's own (which must exist first).
  bool ProcessStation = (ProcessWorkstation(), true);
  // Members initialise in declaration order, so the comma expression above has already run
  // ProcessWorkstation() before Station is built; declaring Station first would reverse that
  // order.
  qvs::test::TIsolatedWorkstation Station;
};

TEST_F(WorkstationCommands, AFreshWorkstationRunTwiceLogsStartupRunAndShutdownWithTheDataFilesDigests) {
  qvs::test::TTempFolder dir;
  const TDemoResult demo = WriteDemoProject(dir.File("demo"));
  const std::string report = dir.File("report.txt");
  // The first run writes its report to a file and the second uses --no-report, so the log must
  // hold one "Report: <path>" detail and one "Report: none" detail.
  TCliResult r = Cli({"run", "-q", "--no-pdf", "--locale", "C", "--report", report, demo.ProjectFile});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  r = Cli({"run", "-q", "--no-pdf", "--locale", "C", "--no-report", demo.ProjectFile});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;

  EXPECT_TRUE(fs::exists(Station.SettingsFile()));
  std::size_t startupLogs = 0;
  // Adding the bool adds 1 for each file name with the prefix. Other files in the folder are
  // ignored.
  for (const auto& e : fs::directory_iterator(Station.StartupLogsFolder()))
    startupLogs += e.path().filename().string().starts_with("QVS Startup Log ");
  // One startup log per run. The count is taken before the log command runs, and that command also
  // starts the program.
  EXPECT_EQ(startupLogs, 2u);

  r = Cli({"log", "--oldest-first"});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  // The first file's line, two runs each with startup and shutdown, and this command's startup.
  EXPECT_EQ(CountOf(r.Out, "  I  New log file created\n"), 1u) << r.Out;
  EXPECT_EQ(CountOf(r.Out, "  !  QVS startup\n"), 3u) << r.Out;
  // Only the two runs' shutdowns appear, so the printing command's own shutdown is not among the
  // printed lines.
  EXPECT_EQ(CountOf(r.Out, "  !  QVS shutdown\n"), 2u) << r.Out;
  EXPECT_EQ(CountOf(r.Out, "  I  Processing run completed\n"), 2u) << r.Out;
  EXPECT_NE(r.Out.find("          Project: " + demo.ProjectFile + "\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("          Report: " + report + "\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("          Report: none\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("          Time QVS running: "), std::string::npos) << r.Out;
  // Oldest first: the first file's line comes before the first run.
  EXPECT_LT(r.Out.find("New log file created"), r.Out.find("Processing run completed"));

  // Each enabled data file with its size and digest, as the stored line holds them.
  auto events = TEventLogFile::OpenEventLog(Station.EventLogFolder(), kEventLogPrefix);
  // Lines are numbered from 1 and a later line has a larger number, so this loop keeps the last
  // match: the entry from the second run.
  std::string entry;
  for (int n = 1; n <= events->LineCount(); ++n)
    if (TEventLogFile::LineText(events->GetLine(n)) == "Processing run completed") entry = events->GetLine(n);
  ASSERT_FALSE(entry.empty());
  const std::string centre = dir.File("demo/loggers/centre.kv");
  ASSERT_TRUE(fs::exists(centre));
  // The stored line holds ';'-separated items with ','-separated fields. The byte count must equal
  // the size the filesystem reports for the demo file.
  EXPECT_NE(entry.find(";Data file," + centre + "," + std::to_string(fs::file_size(centre)) + " bytes,SHA-256 "),
            std::string::npos)
      << entry;
  EXPECT_NE(entry.find(";User,"), std::string::npos);
}

TEST_F(WorkstationCommands, LogSelectsByLinesAndTimeNewestFirstByDefault) {
  // A log of known times: line n at 2026-11-02 08:00 + n minutes.
  {
    double now = EncodeDateTime(2026, 11, 2, 8, 1, 0);
    TEventLogOptions o;
    // The lambda captures now by reference, so each AddEntry reads the value set just before it.
    o.Clock = [&] { return now; };
    // The enclosing block ends the log's lifetime before the commands below open the same folder.
    auto log = TEventLogFile::OpenEventLog(Station.EventLogFolder(), kSampleLogPrefix, kEventLogMaxLines, false, o);
    for (int i = 2; i <= 10; ++i) {
      now = EncodeDateTime(2026, 11, 2, 8, i, 0);
      log->AddEntry('R', std::to_string(20 + i) + ".000;Reference ID,P1");
    }
  }
  TCliResult r = Cli({"log", "--samples", "--from-line", "3", "--to-line", "5"});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("showing 3 to 5, newest first"), std::string::npos) << r.Out;
  const std::string newestFirst = "     5  2026-11-02 08:05:00  R  25.000\n          Reference ID: P1\n"
                                  "     4  2026-11-02 08:04:00  R  24.000\n          Reference ID: P1\n"
                                  "     3  2026-11-02 08:03:00  R  23.000\n          Reference ID: P1\n";
  EXPECT_NE(r.Out.find(newestFirst), std::string::npos) << r.Out;

  r = Cli({"log", "--samples", "--since", "2026-11-02 08:07", "--until", "2026-11-02 08:09", "--oldest-first",
           "--brief"});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("     7  2026-11-02 08:07:00  R  27.000 ...\n     8  2026-11-02 08:08:00  R  28.000 ...\n"
                       "     9  2026-11-02 08:09:00  R  29.000 ...\n"),
            std::string::npos)
      << r.Out;
  EXPECT_EQ(r.Out.find("     6  "), std::string::npos) << r.Out;
  EXPECT_EQ(r.Out.find("    10  "), std::string::npos) << r.Out;

  // -n 2 takes the last two of the ten lines, which are 9 and 10.
  r = Cli({"log", "--samples", "-n", "2", "--brief"});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("showing 9 to 10, newest first"), std::string::npos) << r.Out;

  // A range after every entry is not an error: the command succeeds and reports that nothing falls
  // within it.
  r = Cli({"log", "--samples", "--since", "2027-01-01"});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("none in the range"), std::string::npos) << r.Out;

  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } refused[] = {
      {{"log", "--since", "yesterday"}, "qvs-cli log: --since: \"yesterday\" is not a date and time"},
      {{"log", "--since", "2026-11-03", "--until", "2026-11-02"}, "qvs-cli log: --since is after --until"},
      {{"log", "--from-line", "5", "--to-line", "2"}, "qvs-cli log: --from-line is after --to-line"},
      {{"log", "--from-line", "0"}, "qvs-cli log: --from-line"},
  };
  for (const auto& c : refused) {
    r = Cli(c.Args);
    EXPECT_EQ(r.Status, kExitUsage) << c.Message;
    EXPECT_EQ(r.Err.rfind(c.Message, 0), 0u) << r.Err;
  }
}

TEST_F(WorkstationCommands, SettingsAreShownAndChangedByNameAndARefusedValueWritesNothing) {
  // The key is matched ignoring case, and the echo uses the stored spelling.
  TCliResult r = Cli({"settings", "set", "headerfontsize", "12"});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_EQ(r.Out, "HeaderFontSize = 12\n");
  // A list setting takes every remaining argument as one value. It prints each value on its own
  // indented line.
  r = Cli({"settings", "set", "PastReports", "/r/a.pdf", "/r/b.pdf"});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_EQ(r.Out, "PastReports =\n    /r/a.pdf\n    /r/b.pdf\n");
  EXPECT_EQ(Cli({"settings", "get", "HeaderFontSize"}).Out, "12\n");
  // The KEY=VALUE form of `project set` works here too.
  r = Cli({"settings", "set", "HeaderFontSize=11"});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_EQ(Cli({"settings", "get", "HeaderFontSize"}).Out, "11\n");
  // Restores 12 so the show output and the snapshot below both hold that value.
  ASSERT_EQ(Cli({"settings", "set", "HeaderFontSize", "12"}).Status, kExitOK);
  r = Cli({"settings", "show"});
  EXPECT_NE(r.Out.find("Settings file: " + Station.SettingsFile() + "\n"), std::string::npos);
  // Company appears in the show output although this test never sets it.
  EXPECT_NE(r.Out.find("\nCompany = Kestova International Ltd.\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("\nHeaderFontSize = 12\n"), std::string::npos);
  EXPECT_NE(r.Out.find("\nDatafileHistory = (empty)\n"), std::string::npos);

  // Every refused call below must leave the settings file byte for byte as it is here, which is
  // checked after the loop.
  const std::string before = qvs::test::ReadWholeFile(Station.SettingsFile());
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } refused[] = {
      {{"settings", "set", "HeaderFontSize", "17"},
       "qvs-cli settings set: HeaderFontSize: \"17\" refused; HeaderFontSize takes an integer from 3 to 16\n"},
      {{"settings", "set", "MarginTop", "12,5"}, "qvs-cli settings set: MarginTop: \"12,5\" refused; MarginTop takes a "
                                                "number with \".\" as decimal separator from -100 to 200\n"},
      {{"settings", "set", "HeaderFontSise", "12"},
       "qvs-cli settings set: unknown setting 'HeaderFontSise'; did you mean HeaderFontSize?"},
      {{"settings", "get", "Nothing"}, "qvs-cli settings get: unknown setting 'Nothing'"},
  };
  for (const auto& c : refused) {
    r = Cli(c.Args);
    EXPECT_EQ(r.Status, kExitUsage);
    EXPECT_EQ(r.Err.rfind(c.Message, 0), 0u) << r.Err;
  }
  EXPECT_EQ(qvs::test::ReadWholeFile(Station.SettingsFile()), before);

  // The keys listing gives each key with the range of values it takes.
  r = Cli({"settings", "keys"});
  EXPECT_NE(r.Out.find("HeaderFontSize"), std::string::npos);
  EXPECT_NE(r.Out.find("an integer from 3 to 16\n"), std::string::npos);
  EXPECT_NE(Cli({"settings", "--help"}).Out.find("~/.local/share/Kestova/QVS"), std::string::npos);
}

TEST_F(WorkstationCommands, ARunReadsItsTemperatureReferenceFromTheWorkstationsSampleLog) {
  qvs::test::TTempFolder dir;
  const TDemoResult demo = WriteDemoProject(dir.File("demo"));
  // Switches the project's reference temperature source to the workstation's sample log before the
  // run.
  ASSERT_EQ(Cli({"project", "set", demo.ProjectFile, "RefTSource=log"}).Status, kExitOK);
  // A recorder wrote a constant 24.5 every 30 s from before the loggers' first sample to after the last.
  {
    // Entries start at 07:45 and are added every 30 s while now is before 08:30 on the next day,
    // which is about 2970 entries in all. The block closes the log before the run reads it.
    TDateTime now = EncodeDateTime(2026, 11, 2, 7, 45, 0);
    TEventLogOptions o;
    o.Clock = [&] { return now; };
    auto log = TEventLogFile::OpenEventLog(Station.EventLogFolder(), kSampleLogPrefix, kEventLogMaxLines, false, o);
    for (; now < EncodeDateTime(2026, 11, 3, 8, 30, 0); now += 30 * kOneSecond)
      log->AddEntry('R', "24.500;Reference ID,P1");
  }
  const TCliResult r = Cli({"run", "--locale", "C", demo.ProjectFile});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("Reading temperature reference data from log"), std::string::npos) << r.Out.substr(0, 3000);
  EXPECT_NE(r.Out.find("Temperature Reference           Recorded log\n"), std::string::npos) << r.Out;
  // The reference row: the recorded readings at 30 s over the summary window, all 24.5.
  const std::size_t row = r.Out.find("\nReference        Log ");
  ASSERT_NE(row, std::string::npos) << r.Out;
  // Takes the row from just after its leading newline up to, but not including, its own newline.
  const std::string line = r.Out.substr(row + 1, r.Out.find('\n', row + 1) - row - 1);
  EXPECT_NE(line.find(" 0:00:30 "), std::string::npos) << line;
  // Constant readings give the same value in the first two columns and zero in the third.
  EXPECT_NE(line.find("24.500  24.500   0.000"), std::string::npos) << line;
}

TEST_F(WorkstationCommands, AnEventLogThatCannotBeWrittenIsReportedEvenWhenQuiet) {
  qvs::test::TTempFolder dir;
  const TDemoResult demo = WriteDemoProject(dir.File("demo"));
  // A plain file where the log folder should be.
  Station.Folder().Write("home/.local/share/Kestova/QVS/Event Log", "in the way");
  // The blocked log folder must not fail the run: it still exits OK, and with -q stdout stays
  // empty. The log errors go to stderr even though the run is quiet.
  const TCliResult r = Cli({"run", "-q", "--no-report", demo.ProjectFile});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_TRUE(r.Out.empty()) << r.Out;
  EXPECT_NE(r.Err.find("qvs-cli: Cannot create the log folder " + Station.EventLogFolder()), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("could not be written to log file"), std::string::npos) << r.Err;
}

}  // namespace
}  // namespace qvs::cli::test
