// The application object on a workstation of its own: folders, startup log, logs, settings, the
// command line, the start-up project, the clean-up of old logs and the shutdown.

#include "application/Application.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "RecordingConsole.h"
#include "Workstation.h"
#include "application/RunRecord.h"
#include "core/TextForms.h"
#include "project/XMLConfiguration.h"

namespace qvs {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;

// A platform whose uptime and names are fixed; folders come from the (isolated) environment.
class TFixedPlatform : public TPlatform {
 public:
  // The platform reports this fixed uptime, so the shutdown entry's "Time Windows running" part is
  // predictable: 3 days and 2 hours.
  double SecondsSinceBoot() const override { return Uptime; }
  std::string UserName() const override { return "operator"; }
  // 3 × 86400 + 2 × 3600 = 266400 seconds, which the event log writes as "3 days, 2 hours".
  double Uptime = 3 * 86400.0 + 2 * 3600.0;
};

// A clock the test moves.
struct TTestClock {
  // The expected startup and debug log names carry this moment, formatted as "YYYY-MM-DD
  // HH-MM-SS", because every application in these tests reads the time from here.
  TDateTime Now = EncodeDateTime(2026, 11, 2, 8, 30, 0);
  // The lambda captures this and reads Now on each call, so moving Now moves every clock handed
  // out; the TTestClock must outlive each TClock made from it.
  TClock Clock() {
    return [this] { return Now; };
  }
};

// Fills the single int into a printf format, for example ("…2025-01-%02d…", 4) gives
// "…2025-01-04…"; text longer than 127 characters is cut by snprintf.
std::string Numbered(const char* format, int n) {
  char text[128];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// Names found directly in folder that begin with prefix, sorted; a missing or unreadable folder
// gives an empty list because errors go to ec instead of throwing.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with(prefix)) names.push_back(it->path().filename().string());
  // The log names carry year-month-day stamps, so sorting them by name also puts them oldest
  // first.
  std::sort(names.begin(), names.end());
  return names;
}

// The startup log's lines without their time stamps ("INFO  text").
std::vector<std::string> StartupLines(const std::string& path) {
  // Each line loses its first 25 characters, the time stamp, leaving the kind column and text;
  // lines of 25 characters or fewer are kept whole.
  std::vector<std::string> lines;
  std::string text = ReadWholeFile(path), line;
  // A final newline ends the loop with start == text.size(), so it never adds an empty last line;
  // a last line without a newline is taken up to the end.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    line = text.substr(start, end - start);
    lines.push_back(line.size() > 25 ? line.substr(25) : line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Only a whole-line match counts, so callers pass the kind column as well, for example "INFO  " or
// six blanks.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class Application : public ::testing::Test {
 protected:
  // Every application built in a test shares one moveable clock, the fixed platform and a program
  // folder inside the isolated workstation; only the arguments differ.
  TApplicationOptions Options(std::vector<std::string> args = {}) {
    TApplicationOptions o;
    o.Arguments = std::move(args);
    o.Clock = Time.Clock();
    o.Platform = Platform;
    o.ProgramFolder = Station.Folder().File("bin");
    return o;
  }

  // Declared before the clock and platform. Each test gets its own folders, so files left by one
  // test are never seen by another.
  test::TIsolatedWorkstation Station;
  test::TRecordingConsole Console;
  TTestClock Time;
  // Shared so the options can keep it; tests may change Uptime through this pointer before a
  // start.
  std::shared_ptr<TFixedPlatform> Platform = std::make_shared<TFixedPlatform>();
};

TEST_F(Application, AFreshWorkstationStartedAndStoppedTwiceHasItsSettingsLogsAndOneStartupLogPerStart) {
  for (int start = 0; start < 2; ++start) {
    // Both starts are put at the same second, so the second startup log must take the "_2" suffix
    // to avoid overwriting the first.
    Time.Now = EncodeDateTime(2026, 11, 2, 8, 30, 0);
    TApplication app(Console, Options());
    app.Start();
    ASSERT_NE(app.EventLog(), nullptr);
    ASSERT_NE(app.SampleLog(), nullptr);
    // Advancing the clock one hour and five minutes gives the shutdown entry its "1 hour, 5
    // minutes" running time.
    Time.Now += kOneHour + 5 * kOneMinute;
    app.Stop();
    // After Stop the event log is released, so the next iteration's start opens the same file
    // again and appends to it.
    EXPECT_EQ(app.EventLog(), nullptr);
  }

  // Two starts within one second still get a startup log each.
  const auto startupLogs = FilesIn(Station.StartupLogsFolder(), "QVS Startup Log ");
  ASSERT_EQ(startupLogs.size(), 2u);
  EXPECT_EQ(startupLogs[0], "QVS Startup Log 2026-11-02 08-30-00.txt");
  EXPECT_EQ(startupLogs[1], "QVS Startup Log 2026-11-02 08-30-00_2.txt");

  // The settings file holds every key.
  TXMLConfiguration doc{std::string(kSettingsRootName)};
  std::string error;
  ASSERT_TRUE(doc.Load(Station.SettingsFile(), error)) << error;
  // Each key listed by SettingKeys must appear in the file written at the first stop, whether or
  // not anything set it.
  for (const TSettingKey& key : SettingKeys()) EXPECT_TRUE(doc.HasKey(key.Name)) << key.Name;

  // Both logs begin with their first line; the event log has each start and shutdown.
  auto events = TEventLogFile::OpenEventLog(Station.EventLogFolder(), kEventLogPrefix);
  ASSERT_EQ(events->LineCount(), 5);
  EXPECT_TRUE(TEventLogFile::LineText(events->GetLine(1)).starts_with("New log file created"));
  EXPECT_EQ(TEventLogFile::LineText(events->GetLine(2)), "QVS startup");
  EXPECT_EQ(TEventLogFile::LineKind(events->GetLine(2)), '!');
  // The whole line from column 16 is compared rather than LineText, so the ';'-separated duration
  // parts after the text are checked too.
  EXPECT_EQ(events->GetLine(3).substr(16),
            "QVS shutdown;Time QVS running,1 hour, 5 minutes;Time Windows running,3 days, 2 hours");
  EXPECT_EQ(TEventLogFile::LineText(events->GetLine(4)), "QVS startup");
  auto samples = TEventLogFile::OpenEventLog(Station.EventLogFolder(), kSampleLogPrefix);
  // The sample log gets only its creation line; starts and shutdowns go to the event log alone.
  ASSERT_EQ(samples->LineCount(), 1);
  EXPECT_TRUE(TEventLogFile::LineText(samples->GetLine(1)).starts_with("New log file created"));

  // The first start's startup log, in order.
  const auto lines = StartupLines(Station.StartupLogsFolder() + startupLogs[0]);
  const std::string settings = Station.SettingsFile();
  const std::vector<std::string> expected = {
      "      Startup log file " + Station.StartupLogsFolder() + startupLogs[0] + " created",
      "      Kestova QVS started.",
      "      Command Line: ",
      "      User: operator",
      "      Calling application initialise",
      "      Application initialisation starting ...",
      "ERROR Registry key not found",
      "INFO  Installation type \"All users, Separate settings\" assumed",
      "      Checking for application folders",
      "ALERT Creating folder " + Station.UserDataFolder() + "Installation Logs/.",
      "      Folder " + Station.StartupLogsFolder() + " already exists.",
      "      Checking for older startup log files in " + Station.StartupLogsFolder(),
      "      Opening event log file in folder: " + Station.EventLogFolder(),
      "      Opening sample log file in folder: " + Station.EventLogFolder(),
      "INFO  Creating settings in file: " + settings,
      "INFO  Creating toolbar settings in file: " + Station.UserDataFolder() + "QVS.INI",
      "ALERT Setting master ACF file to (non-existent file) " + Station.Folder().File("common") + "/Kestova/Master.acf",
      "      Setting no project loaded defaults",
      "      Application initialisation ends",
      "      Application.Run",
      "      Application exit",
      "      Saving program settings in file: " + settings,
      "      Saving toolbar settings in file: " + Station.UserDataFolder() + "QVS.INI",
  };
  // at is the index just past the last match. Each expected line must be found at or after it, so
  // the list checks order while other lines may lie between.
  std::size_t at = 0;
  for (const std::string& want : expected) {
    const auto found = std::find(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(), want);
    ASSERT_NE(found, lines.end()) << "missing or out of order: " << want;
    // Moving past the match means a repeated expected line must occur again later; it cannot match
    // the same log line twice.
    at = static_cast<std::size_t>(found - lines.begin()) + 1;
  }
  // The second start found its settings file.
  const auto second = StartupLines(Station.StartupLogsFolder() + startupLogs[1]);
  // On the second start the settings file exists, so the settings are loaded instead of created.
  EXPECT_TRUE(HasLine(second, "      Loading program settings from file: " + settings));
  // A clean start shows no message boxes.
  EXPECT_TRUE(Console.Boxes.empty());
}

TEST_F(Application, TheInstallationFileDecidesTheTypeAndTheSettingsFolder) {
  struct TCase {
    std::optional<std::string> File;  // the installation file's text; nothing: no file
    int Type;
    std::string Line;
  };
  // The type-3 folder sits below the workstation's "common" folder.
  const std::string common = Station.Folder().File("common") + "/Kestova/QVS/";
  const TCase cases[] = {
      {"[QVS]\nInstallType=justme\n", 1, "      Registry value for \"Local user, Local settings\" installation found"},
      {"[QVS]\nInstallType=AllUsers\n", 2, "      Registry value for \"All users, Local settings\" installation found"},
      {"[QVS]\nInstallType=AllUsersShared\n", 3,
       "      Registry value for \"All users, Shared settings\" installation found"},
      {"[QVS]\nInstallType=Everybody\n", 2, "ERROR Registry value for installation type not recognised: \"Everybody\""},
      {"[QVS]\nOther=1\n", 2, "ERROR Registry value for installation type not found"},
      {"[Other]\nInstallType=JustMe\n", 2, "ERROR Registry key not found"},
      {std::nullopt, 2, "ERROR Registry key not found"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    std::error_code ec;
    // The previous case's file is removed first, so the nullopt case really starts with no
    // installation file; ec absorbs the error when none exists.
    fs::remove(Station.Folder().File("etc/install.ini"), ec);
    if (c.File) Station.Folder().Write("etc/install.ini", *c.File);
    TApplication app(Console, Options());
    app.Start();
    EXPECT_EQ(app.InstallationType(), c.Type);
    // Only type 3 moves both the settings and the documents to the shared locations; every other
    // type keeps the user's own folders.
    EXPECT_EQ(app.Folders().SettingsFolder, c.Type == 3 ? common : Station.UserDataFolder());
    EXPECT_EQ(app.Folders().DocumentsFolder, c.Type == 3 ? Station.Folder().File("shared-documents") + "/Kestova/QVS/"
                                                         : Station.DocumentsFolder());
    const auto lines = StartupLines(app.StartupLog().FileName());
    EXPECT_TRUE(HasLine(lines, c.Line));
    // The "assumed" line appears only when type 2 is a fallback. An explicit AllUsers value gives
    // type 2 without it, and a nullopt File also differs from that string.
    EXPECT_EQ(HasLine(lines, "INFO  Installation type \"All users, Separate settings\" assumed"), c.Type == 2 && c.File != "[QVS]\nInstallType=AllUsers\n");
    app.Stop();
    // Stop writes the settings into whichever folder the type chose.
    EXPECT_TRUE(fs::exists(app.Folders().SettingsFile()));
  }
}

TEST_F(Application, OnlyTheTwentyNewestLogsOfEachKindAreKept) {
  const std::string user = Station.UserDataFolder();
  // The logs are made in the workstation root and moved below; each numbered day sorts as one step
  // older than the next.
  for (int i = 0; i < 22; ++i) Station.Folder().Write(Numbered("QVS Startup Log 2025-01-%02d 10-00-00.txt", i + 1), "x");
  for (int i = 0; i < 25; ++i) Station.Folder().Write(Numbered("QVS Error Log 2025-02-%02d 10-00-00.txt", i + 1), "x");
  for (int i = 0; i < 5; ++i) Station.Folder().Write(Numbered("QVS Debug Log 2025-03-%02d 10-00-00.txt", i + 1), "x");
  // A file in the startup log folder whose name is not a log name; the clean-up must leave it
  // alone.
  Station.Folder().Write("home/.local/share/Kestova/QVS/Startup Logs/notes.txt", "not a log");
  for (const char* folder : {"Startup Logs", "Error Logs", "Debug Logs"}) fs::create_directories(user + folder);
  // Files whose names start with a log kind move into that kind's folder; the leftover workstation
  // files map to "" and stay where they are.
  for (const auto& entry : fs::directory_iterator(Station.Folder().Path())) {
    const std::string name = entry.path().filename().string();
    const std::string kind = name.starts_with("QVS Startup") ? "Startup Logs" : name.starts_with("QVS Error") ? "Error Logs"
                             : name.starts_with("QVS Debug") ? "Debug Logs" : "";
    if (!kind.empty()) fs::rename(entry.path(), user + kind + "/" + name);
  }

  TApplication app(Console, Options());
  app.Start();
  // 22 old ones and this start's own make 23: the three oldest go, this start's stays.
  const auto startup = FilesIn(user + "Startup Logs", "QVS Startup Log");
  // 22 old logs plus this start's own make 23; the limit of 20 removes 3.
  EXPECT_EQ(startup.size(), 20u);
  // Days 01 to 03 are removed, so the oldest survivor is day 04.
  EXPECT_EQ(startup.front(), "QVS Startup Log 2025-01-04 10-00-00.txt");
  // This start's log has the latest stamp, so it is never among the oldest that go.
  EXPECT_TRUE(fs::exists(app.StartupLog().FileName()));
  EXPECT_TRUE(fs::exists(user + "Startup Logs/notes.txt"));
  // 25 error logs lose 5 to the same limit.
  EXPECT_EQ(FilesIn(user + "Error Logs", "QVS Error Log").size(), 20u);
  // Five debug logs are under the limit and are all kept.
  EXPECT_EQ(FilesIn(user + "Debug Logs", "QVS Debug Log").size(), 5u);
  const auto lines = StartupLines(app.StartupLog().FileName());
  EXPECT_TRUE(HasLine(lines, "INFO  Older startup log files deleted = 3"));
  EXPECT_TRUE(HasLine(lines, "INFO  Older error log files deleted = 5"));
  // Checks that no "= 0" line is written for a kind with nothing to delete.
  EXPECT_FALSE(HasLine(lines, "INFO  Older debug log files deleted = 0"));
  app.Stop();
}

TEST(CommandLine, OptionsProjectFilesAndTheirLinuxSpellings) {
  struct TCase {
    std::vector<std::string> Args;
    bool Debug, SaveDebug, NoWizard, Help;
    std::string User, Password, Project;
    std::vector<std::string> Unknown;
    std::string Text;
  };
  // Slash, dash and "--name=value" spellings all reach the same fields. Text repeats the arguments
  // with each password masked as "*****". Quotes around 'b c.qvs' are stripped, and when several
  // names are given the later file wins.
  const TCase cases[] = {
      {{"/debug", "/SaveDebug"}, true, true, false, false, "", "", "", {}, "/debug /SaveDebug"},
      {{"--debug", "--save-debug", "--nowizard"}, true, true, true, false, "", "", "", {}, "--debug --save-debug --nowizard"},
      {{"/?"}, false, false, false, true, "", "", "", {}, "/?"},
      {{"-h"}, false, false, false, true, "", "", "", {}, "-h"},
      {{"/USERNAME", "bob", "/PASSWORD", "pw1"}, false, false, false, false, "bob", "pw1", "", {}, "/USERNAME bob /PASSWORD *****"},
      {{"--username=bob", "--password=secret"}, false, false, false, false, "bob", "secret", "", {}, "--username=bob --password=*****"},
      {{"/FOO", "a.qvs", "'b c.qvs'"}, false, false, false, false, "", "", "b c.qvs", {"/FOO"}, "/FOO a.qvs 'b c.qvs'"},
      {{"/home/op/p.qvs"}, false, false, false, false, "", "", "/home/op/p.qvs", {}, "/home/op/p.qvs"},
      {{"--frobnicate"}, false, false, false, false, "", "", "", {"--frobnicate"}, "--frobnicate"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const TCommandLine l = ParseCommandLine(c.Args);
    EXPECT_EQ(l.Debug, c.Debug);
    EXPECT_EQ(l.SaveDebug, c.SaveDebug);
    EXPECT_EQ(l.NoWizard, c.NoWizard);
    EXPECT_EQ(l.Help, c.Help);
    EXPECT_EQ(l.UserName, c.User);
    EXPECT_EQ(l.Password, c.Password);
    EXPECT_EQ(l.ProjectFile, c.Project);
    EXPECT_EQ(l.UnknownOptions, c.Unknown);
    EXPECT_EQ(l.Text, c.Text);
  }
  // A "/word" that names an existing file is the project, not an unknown option.
  const TCommandLine tmp = ParseCommandLine({"/tmp"}, [](const std::string& p) { return p == "/tmp"; });
  EXPECT_EQ(tmp.ProjectFile, "/tmp");
  EXPECT_TRUE(tmp.UnknownOptions.empty());
  // A value option given last, with nothing after it, is reported in MissingValues.
  EXPECT_EQ(ParseCommandLine({"/USERNAME"}).MissingValues, std::vector<std::string>{"/USERNAME"});
}

TEST_F(Application, AnUnknownOptionIsShownAndStartUpGoesOnWithTheDebugOptionInLowerCase) {
  TApplication app(Console, Options({"/debug", "/FOO"}));
  // The unknown option only produces a message box, and start-up still runs to its end with the
  // event log open.
  app.Start();
  ASSERT_EQ(Console.Boxes.size(), 1u);
  EXPECT_EQ(Console.Boxes[0].Text, "Unknown command line option: /FOO");
  EXPECT_EQ(Console.Boxes[0].HelpContext, kHelpUnknownCommandLineOption);
  // "/debug" is given in lower case yet still switches on debug event logging.
  EXPECT_TRUE(app.Context().Console.LogDebugEvents);
  EXPECT_NE(app.EventLog(), nullptr);
  const auto lines = StartupLines(app.StartupLog().FileName());
  EXPECT_TRUE(HasLine(lines, "ERROR Unknown command line option: /FOO"));
  EXPECT_TRUE(HasLine(lines, "      Application initialisation ends"));
  app.Stop();
}

// The current folder is the process's; it is put back afterwards.
class CurrentFolder {
 public:
  // Changes the current folder of the whole process. The destructor restores it even when an
  // ASSERT returns early from the enclosing scope.
  explicit CurrentFolder(const fs::path& p) : Old(fs::current_path()) { fs::current_path(p); }
  ~CurrentFolder() { fs::current_path(Old); }

 private:
  fs::path Old;
};

TEST_F(Application, TheStartUpProjectComesFromTheCommandLineOrTheSettings) {
  const std::string projects = Station.Folder().File("work");
  fs::create_directories(projects);
  const std::string project = Station.Folder().Write("work/chamber.qvs", "<QVSProject></QVSProject>");
  Station.Folder().Write("work/broken.qvs", "this is not a project");
  {
    // Named without extension, relative to the current folder.
    CurrentFolder cd(projects);
    // "chamber" has no folder and no extension, so it is looked up as chamber.qvs in the current
    // folder; CurrentProject holds the full path.
    TApplication app(Console, Options({"chamber"}));
    app.Start();
    EXPECT_EQ(app.Project().CurrentProject, project);
    EXPECT_TRUE(HasLine(StartupLines(app.StartupLog().FileName()), "      Loading command line project file: " + project));
    app.Stop();
  }
  // The next start opens it as the last project.
  {
    // With no arguments, the project saved as the last one at the previous stop is opened.
    TApplication app(Console, Options());
    app.Start();
    EXPECT_EQ(app.Project().CurrentProject, project);
    EXPECT_TRUE(HasLine(StartupLines(app.StartupLog().FileName()), "      Opening last project file: " + project));
    app.Stop();
  }
  // A last project that has gone: its box, and no project afterwards.
  fs::rename(project, project + ".moved");
  // Boxes from earlier starts are cleared, so the count below sees only this start's box.
  Console.Boxes.clear();
  {
    TApplication app(Console, Options());
    app.Start();
    ASSERT_EQ(Console.Boxes.size(), 1u);
    EXPECT_EQ(Console.Boxes[0].Text, "Last loaded project file not found: " + project);
    EXPECT_EQ(Console.Boxes[0].HelpContext, kHelpLastProjectNotFound);
    EXPECT_FALSE(app.Project().HasProject());
    app.Stop();
  }
  struct TCase {
    std::vector<std::string> Args;
    std::string Box;
    int Help;
  };
  const TCase failures[] = {
      {{projects + "/missing.qvs"}, "Unable to find command line project file: " + projects + "/missing.qvs",
       kHelpCommandLineProjectNotFound},
      {{projects + "/broken.qvs"}, "Unable to open command line project file " + projects + "/broken.qvs",
       kHelpCommandLineProjectNotOpened},
  };
  // The project is put back first, so the last-project check raises no box and each failure case
  // shows exactly one box, its own.
  fs::rename(project + ".moved", project);
  for (const TCase& c : failures) {
    Console.Boxes.clear();
    TApplication app(Console, Options(c.Args));
    app.Start();
    ASSERT_EQ(Console.Boxes.size(), 1u);
    EXPECT_EQ(Console.Boxes[0].Text, c.Box);
    EXPECT_EQ(Console.Boxes[0].HelpContext, c.Help);
    EXPECT_FALSE(app.Project().HasProject());
    app.Stop();
  }
}

TEST_F(Application, SaveDebugKeepsTheOutputPaneInADebugLog) {
  // The option is given in upper case, and the debug log is named from the clock's time.
  TApplication app(Console, Options({"/SAVEDEBUG"}));
  app.Start();
  app.Context().Console.WriteOutput("first line of output");
  app.Context().Console.WriteError("something failed");
  app.Stop();
  const auto logs = FilesIn(Station.UserDataFolder() + "Debug Logs", "QVS Debug Log ");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0], "QVS Debug Log 2026-11-02 08-30-00.txt");
  const std::string text = ReadWholeFile(Station.UserDataFolder() + "Debug Logs/" + logs[0]);
  EXPECT_NE(text.find("first line of output"), std::string::npos);
  // Error output goes into the debug log with an "Error: " prefix; ordinary output goes in as
  // written.
  EXPECT_NE(text.find("Error: something failed"), std::string::npos);
  // Keeping a debug log does not stop the output from reaching the console.
  EXPECT_TRUE(Console.HasOutput("first line of output"));
}

TEST_F(Application, FoldersThatCannotBeMadeAreLoggedAndStartUpGoesOn) {
  // The common data folder lies below a plain file.
  Station.Folder().Write("common", "a file where a folder should be");
  TApplication app(Console, Options());
  app.Start();
  const auto lines = StartupLines(app.StartupLog().FileName());
  const std::string folder = Station.Folder().File("common") + "/Kestova/";
  bool logged = false;
  // The exception text between "ERROR Exception " and the folder varies, so only the line's start
  // and end are matched.
  for (const std::string& l : lines) logged = logged || (l.starts_with("ERROR Exception ") && l.ends_with(" creating folder " + folder));
  EXPECT_TRUE(logged);
  // rfind with position 0 tests whether the text starts with the given location name.
  EXPECT_EQ(app.Context().LastInternalError.Location.rfind("ForceQVSDirectory (", 0), 0u);
  EXPECT_NE(app.EventLog(), nullptr);
  app.Stop();
  // The settings live in the user data folder, not under "common", so they are still saved.
  EXPECT_TRUE(fs::exists(Station.SettingsFile()));
}

TEST_F(Application, ADamagedSettingsFileIsKeptAsideAndTheDefaultsTaken) {
  // Truncated XML at the settings path inside the user data folder.
  Station.Folder().Write("home/.local/share/Kestova/QVS/QVS.CFG", "<QVSConfiguration><Company>Acme");
  TApplication app(Console, Options());
  app.Start();
  // The damaged file is not read at all; the company falls back to its default.
  EXPECT_EQ(app.Settings().Company, "Kestova International Ltd.");
  app.Stop();
  bool copyKept = false;
  // A copy whose name starts "QVS (damaged " must hold the damaged text byte for byte.
  for (const auto& e : fs::directory_iterator(Station.UserDataFolder()))
    copyKept = copyKept || (e.path().filename().string().starts_with("QVS (damaged ") &&
                            ReadWholeFile(e.path().string()) == "<QVSConfiguration><Company>Acme");
  EXPECT_TRUE(copyKept);
}

TEST(RunRecord, NamesProjectUserReportAndEachDataFileWithSizeAndDigest) {
  test::TTempFolder dir;
  // The ';' in the name would split the entry's ';'-separated parts, so the entry writes it as
  // %3B.
  const std::string abc = dir.Write("a;b.kv", "abc");
  // A file without a recorded hash is hashed as it is now; one that cannot be read says so.
  TRunRecord r{"/p/chamber.qvs", "operator", "/r/report.txt", {{abc}, {dir.File("gone.kv")}}};
  const std::string text = RunEntryText(r);
  const std::string expected =
      "Processing run completed;Project,/p/chamber.qvs;User,operator;Report,/r/report.txt;Data file," + dir.Folder() +
      "a%3Bb.kv,3 bytes,SHA-256 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad;Data file," +
      dir.File("gone.kv") + ",not readable: ";
  // Only the text up to "not readable: " is compared, because the reason that follows comes from
  // the system.
  EXPECT_EQ(text.substr(0, expected.size()), expected);
}

// The entry names the hashes the run recorded when it read the files: the files are not read again,
// so a file changed or removed after the run still shows what the run read.
TEST(RunRecord, UsesTheHashesRecordedWhenTheRunReadTheFiles) {
  test::TTempFolder dir;
  test::TRecordingConsole console;
  TQVSContext ctx(console);
  const std::string read = dir.Write("read.kv", "abc");
  // 64 sevens cannot be the hash of "abc"; seeing them in the entry proves the file was not read
  // again.
  const std::string kept = std::string(64, '7');
  auto entry = std::make_unique<TQVSDataSet>();
  entry->LoggerData.SourceSHA256 = kept;
  entry->LoggerData.SourceBytes = 3;
  ctx.DataFileList.AddEntry(read, std::move(entry));
  auto disabled = std::make_unique<TQVSDataSet>();
  disabled->Enabled = false;
  // A disabled data file is left out of the entry.
  ctx.DataFileList.AddEntry(dir.File("unused.kv"), std::move(disabled));
  // The file is deleted before the entry is built, yet its recorded size and hash still appear.
  ASSERT_EQ(std::remove(read.c_str()), 0);

  const std::string text = RunEntryText({"/p/x.qvs", "operator", "none", RunDataFiles(ctx)});
  EXPECT_EQ(text, "Processing run completed;Project,/p/x.qvs;User,operator;Report,none;Data file," + read +
                      ",3 bytes,SHA-256 " + kept);

  // The reference files follow: one part for a file both references came from, else one each.
  const std::string r = std::string(64, 'e'), s = std::string(64, 'f');
  // Temperature and humidity name the same file with the same hash, so they yield one reference
  // part.
  ctx.Results.Temperature.Reference.Source = {"/refs/probes.csv", 10, r, "", 0};
  ctx.Results.Humidity.Reference.Source = {"/refs/probes.csv", 10, r, "", 0};
  EXPECT_EQ(RunEntryText({"/p/x.qvs", "operator", "none", {}, RunReferenceFiles(ctx)}),
            "Processing run completed;Project,/p/x.qvs;User,operator;Report,none;Reference file,/refs/probes.csv,"
            "10 bytes,SHA-256 " + r);
  // A different humidity source makes two parts, with humidity second.
  ctx.Results.Humidity.Reference.Source = {"/refs/rh.kv", 20, s, "CRC Passed", 0};
  EXPECT_EQ(RunReferenceFiles(ctx).size(), 2u);
  EXPECT_EQ(RunReferenceFiles(ctx)[1].Path, "/refs/rh.kv");
  EXPECT_EQ(RunReferenceFiles(ctx)[1].SHA256, s);
}

}  // namespace
}  // namespace qvs
