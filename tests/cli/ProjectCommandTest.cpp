// qvs-cli project: every key set and read back, refusals that write nothing, the data file list.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "CliTestSupport.h"
#include "TempFolder.h"
#include "cli/CliValues.h"
#include "core/DateTime.h"
#include "datafiles/LoggerSimulator.h"
#include "project/ProjectKeys.h"

namespace qvs::cli {
namespace {

using test::Cli;
using test::TCliResult;

// A project made by `project new` in a temporary folder, with two simulated loggers beside it.
class ProjectCommand : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"loggers/a.kv", "loggers/b.kv"}) {
      std::filesystem::create_directories(Dir.File("loggers"));
      sim::TLoggerDescription d;
      d.SampleCount = 30;
      sim::WriteLegacyFile(d, Dir.File(name));
    }
    Project = Dir.File("lab.qvs");
    const TCliResult r = Cli({"project", "new", Project, "--from-folder", Dir.File("loggers")});
    ASSERT_EQ(r.Status, kExitOK) << r.Err;
  }

  std::string Get(const std::string& key) {
    const TCliResult r = Cli({"project", "get", Project, key});
    EXPECT_EQ(r.Status, kExitOK) << r.Err;
    return r.Out.empty() ? "" : r.Out.substr(0, r.Out.size() - 1);
  }

  qvs::test::TTempFolder Dir;
  std::string Project;
};

// A value of the key's kind that differs from a new project's, with the text `get` gives back.
std::pair<std::string, std::string> OtherValue(const TProjectKey& k, const std::string& existingFile) {
  switch (k.Kind) {
    case TProjectKeyKind::Text:
      return {"Lab 4, \"north\" wing", "Lab 4, \"north\" wing"};
    case TProjectKeyKind::Lines:
      return {"first line\\nsecond, with comma", "first line\\nsecond, with comma"};
    case TProjectKeyKind::Path:
      return {existingFile, existingFile};
    case TProjectKeyKind::DateTime:
      return {"2026-11-02T08:30:15", "2026-11-02 08:30:15"};
    case TProjectKeyKind::WholeDay:
      return {"2026-11-02", "2026-11-02"};
    case TProjectKeyKind::TimeOfDay:
      return {"7:05", "07:05:00"};
    case TProjectKeyKind::Integer:
      if (k.Name.ends_with("TimeOffset")) return {"-1h30m", "-1h30m"};
      return {NumberText(k.High), NumberText(k.High)};
    case TProjectKeyKind::Enumeration:
      return {k.ValueNames.back(), k.ValueNames.back()};
    case TProjectKeyKind::Flag:
      return {"toggle", ""};  // chosen against the current value below
    case TProjectKeyKind::Real:
      if (std::isinf(k.High)) return {"-12.25", "-12.25"};
      return {NumberText((k.Low + k.High) / 2 + 0.125), NumberText((k.Low + k.High) / 2 + 0.125)};
    case TProjectKeyKind::PaperSize:
      return {"letter", "Letter"};
    case TProjectKeyKind::DataFiles:
      break;
  }
  return {"", ""};
}

// Builds a single `project set` command that gives every settable key a value different from a new
// project's, then reads each key back on its own. Keys of kind DataFiles and keys marked
// WrittenBySave are left out.
TEST_F(ProjectCommand, EveryKeyThatCanBeSetIsSetInOneCommandAndReadBack) {
  TProjectOptions options;
  // The key table comes from default TProjectOptions, so the set of keys covered follows whatever
  // ProjectKeys returns for those options.
  const auto keys = ProjectKeys(options);
  // Path keys accept only a file that exists, so this real file's path serves as the value for
  // each of them.
  const std::string reference = Dir.Write("ref.csv", "Time,T\n");
  std::vector<std::string> args = {"project", "set", Project};
  std::vector<std::pair<std::string, std::string>> expected;
  for (const TProjectKey& k : keys) {
    // DataFiles keys change only through add and remove. WrittenBySave keys are refused by `set`,
    // so including either would fail the whole command.
    if (k.Kind == TProjectKeyKind::DataFiles || k.WrittenBySave) continue;
    auto [value, shown] = OtherValue(k, reference);
    // Flags are flipped against the value the new project shows. The input spellings "TRUE" and
    // "off" also check that `get` prints them back as the canonical yes/no.
    if (k.Kind == TProjectKeyKind::Flag) {
      shown = Get(k.Name) == "yes" ? "no" : "yes";
      value = shown == "yes" ? "TRUE" : "off";
    }
    // All assignments go into one argument list, so a single command must accept every key
    // together.
    args.push_back(k.Name + "=" + value);
    expected.emplace_back(k.Name, shown);
  }
  // Guards against a key table that has shrunk or a loop that skipped most keys. At least 90 keys
  // must have been set and checked.
  ASSERT_GE(expected.size(), 90u);
  const TCliResult r = Cli(args);
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  // Each key gets its own `get`, and the failure names the key whose text differed.
  for (const auto& [key, shown] : expected) EXPECT_EQ(Get(key), shown) << key;
}

// The byte-for-byte content before the refusals. Every case below is compared against it. The last
// case is refused by a check across two keys, and its message shows the new project's lower
// humidity limit of 20.
TEST_F(ProjectCommand, AValueThatDoesNotFitItsKeyIsRefusedByNameAndNothingIsWritten) {
  const std::string before = qvs::test::ReadWholeFile(Project);
  const struct {
    std::string Assignment;
    std::string Message;
  } cases[] = {
      {"Client=M\xC3\xBCller", "Client 'M\xC3\xBCller': a project file keeps plain ASCII text only; it would lose"},
      {"SummaryMaxTracesPerGraph=100", "SummaryMaxTracesPerGraph: expects a whole number from 1 to 99, not '100'"},
      {"SummaryMaxTracesPerGraph=ten", "SummaryMaxTracesPerGraph: expects a whole number from 1 to 99, not 'ten'"},
      {"RefTCSVChannelNumber=0", "RefTCSVChannelNumber: expects a whole number from 1 to 99"},
      {"RefTTimeOffset=30s", "RefTTimeOffset: expects whole minutes from -1440 to 1440, as 90, 1h30m or -15m"},
      {"RefTTimeOffset=25h", "RefTTimeOffset: expects whole minutes from -1440 to 1440"},
      {"RefTSource=thermometer",
       "RefTSource: expects one of none, constant, log, ascii, mean, logger, csv, ovan (or the number 0 to 7)"},
      {"RefHSource=8", "RefHSource: expects one of none"},
      {"SummaryPlotWhat=pressure", "SummaryPlotWhat: expects one of temperature, humidity, both"},
      {"PaperOrientation=sideways", "PaperOrientation: expects one of portrait, landscape"},
      {"SummaryReport=maybe", "SummaryReport: expects yes or no (true/false, on/off, 1/0), not 'maybe'"},
      {"SummaryUpperTemperatureLimit=200.5", "SummaryUpperTemperatureLimit: expects a number from -200 to 200"},
      {"SummaryLowerHumidityLimit=-1", "SummaryLowerHumidityLimit: expects a number from 0 to 100"},
      {"SummaryTemperatureSpan=0", "SummaryTemperatureSpan: expects a number from 0.01 to 200"},
      {"SummaryUpperTemperaturePlot=inf", "SummaryUpperTemperaturePlot: expects a number ("},
      {"RefTConstant=", "RefTConstant: expects a number from -200 to 200"},
      {"SummaryStartDate=2026-02-30", "SummaryStartDate: expects a date such as 2026-11-02"},
      {"SummaryStartDate=2026-11-02 08:00",
       "SummaryStartDate '2026-11-02 08:00': a date alone; the time of day goes in SummaryStartTime"},
      {"SummaryEndTime=24:00", "SummaryEndTime: expects a time of day such as 08:30"},
      {"CreateDate=yesterday", "CreateDate: expects a date and time such as 2026-11-02T08:30"},
      {"PaperSize=A6", "PaperSize: expects one of A5, A4, A3, Legal, Letter, not 'A6'"},
      {"RefTCSVFile=no-such.csv", "RefTCSVFile 'no-such.csv': there is no file "},
      {"LastAccessDate=2026-01-01", "LastAccessDate is set by every save of the project"},
      {"KVDataFileIDList=a.kv", "KVDataFileIDList is the data file list: change it with 'qvs-cli project add'"},
      {"SummaryUpperTemprature=3",
       "unknown key 'SummaryUpperTemprature'; did you mean SummaryUpperTemperatureLimit or "
       "SummaryUpperTemperaturePlot?"},
      {"Client", "'Client' is not KEY=VALUE"},
      {"SummaryUpperHumidityLimit=10", "SummaryUpperHumidityLimit 10 is below SummaryLowerHumidityLimit 20"},
  };
  // Each case runs against the same unchanged file, so the cases do not depend on each other.
  for (const auto& c : cases) {
    // A good value before the bad one shows that nothing of the command is kept.
    const TCliResult r = Cli({"project", "set", Project, "Client=Kept out", c.Assignment});
    EXPECT_EQ(r.Status, kExitUsage) << c.Assignment;
    // The message is matched with find after the "qvs-cli project set: " prefix, so it may go on
    // past the expected start. For example, the RefTSource text is followed by its full list.
    EXPECT_NE(r.Err.find("qvs-cli project set: " + c.Message), std::string::npos) << c.Assignment << "\n" << r.Err;
    // The file must be unchanged after a refusal, not merely hold the old values.
    EXPECT_EQ(qvs::test::ReadWholeFile(Project), before) << c.Assignment;
  }
}

// Inputs in the spellings people type, each read back in its canonical form.
TEST_F(ProjectCommand, ValuesInTheFormsPeopleType) {
  const struct {
    std::string Assignment, Key, Shown;
  } cases[] = {
      {"SummaryReport=Yes", "SummaryReport", "yes"},
      {"SummaryReport=0", "SummaryReport", "no"},
      {"SummaryOpenPDF=false", "SummaryOpenPDF", "no"},
      {"RefTTimeOffset=90", "RefTTimeOffset", "1h30m"},
      {"RefTTimeOffset=-15m", "RefTTimeOffset", "-15m"},
      {"RefTSource=CSV", "RefTSource", "csv"},
      {"RefTSource=CSV data file", "RefTSource", "csv"},
      {"RefHSource=4", "RefHSource", "mean"},
      {"SummaryPlotWhat=both", "SummaryPlotWhat", "both"},
      {"PaperOrientation=Portrait", "PaperOrientation", "portrait"},
      {"SummaryStartDate=02/11/2026", "SummaryStartDate", "2026-11-02"},  // the locale's form (the C locale's)
      {"SummaryStartTime=8:30 PM", "SummaryStartTime", "20:30:00"},
      {"RefTUseThisDate=2026-11-02 8:05", "RefTUseThisDate", "2026-11-02 08:05:00"},
      {"LastReportRunDate=never", "LastReportRunDate", "never"},
      {"SummaryUpperTemperatureLimit= 8.5", "SummaryUpperTemperatureLimit", "8.5"},
      {"summaryuppertemperaturelimit=9", "SummaryUpperTemperatureLimit", "9"},
  };
  // The cases are applied one after another to the same project, so each `get` shows the value its
  // own case just set. For example, "RefTTimeOffset=90" counts whole minutes, so 90 minutes is
  // shown as 1h30m.
  for (const auto& c : cases) {
    const TCliResult r = Cli({"project", "set", Project, c.Assignment});
    ASSERT_EQ(r.Status, kExitOK) << c.Assignment << "\n" << r.Err;
    // The last two cases show that a leading space in the value is dropped and that key names
    // match regardless of case.
    EXPECT_EQ(Get(c.Key), c.Shown) << c.Assignment;
  }
}

// Covers the data file list through show, add, set-id, disable, remove and the paths stored in the
// file.
TEST_F(ProjectCommand, DataFilesAreAddedRemovedEnabledAndNamed) {
  TCliResult r = Cli({"project", "show", Project});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  // After SetUp the text form lists both loggers enabled and loaded, with a.kv first.
  EXPECT_NE(r.Out.find("Data files (2, 2 enabled)\n   1. enabled   loaded  " + Dir.File("loggers/a.kv") + "\n"),
            std::string::npos)
      << r.Out;

  // A missing file refuses the whole command.
  r = Cli({"project", "add", Project, Dir.File("loggers"), Dir.File("missing.kv")});
  // The folder argument is valid, but the missing file makes the whole command fail with a usage
  // status.
  EXPECT_EQ(r.Status, kExitUsage);
  EXPECT_NE(r.Err.find("there is no file " + Dir.File("missing.kv")), std::string::npos) << r.Err;

  std::filesystem::create_directory(Dir.File("deep"));
  // The default logger description is enough for a data file that loads.
  sim::WriteLegacyFile(sim::TLoggerDescription{}, Dir.File("deep/c.kv"));
  // The duplicate a.kv is reported on standard output without failing the command. Only c.kv
  // counts as added, which makes 3 files in all.
  r = Cli({"project", "add", Project, Dir.File("deep/c.kv"), Dir.File("loggers/a.kv")});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("already in the project: " + Dir.File("loggers/a.kv")), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("Added 1 data file, 3 in all"), std::string::npos) << r.Out;

  // A data file can be named by its bare file name. Here "c.kv" gets the id "Door seal".
  EXPECT_EQ(Cli({"project", "set-id", Project, "c.kv", "Door seal"}).Status, kExitOK);
  // The list is sorted by path: deep/c.kv is now number 1, loggers/a.kv number 2.
  EXPECT_EQ(Cli({"project", "disable", Project, "Door seal", "2"}).Status, kExitOK);
  // --json comes before the project path.
  r = Cli({"project", "show", "--json", Project});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  // Number 2 is loggers/a.kv, disabled by its number, with an empty id.
  EXPECT_NE(r.Out.find("{\"number\": 2, \"path\": \"" + Dir.File("loggers/a.kv") +
                       "\", \"enabled\": false, \"id\": \"\", \"status\": \"loaded\"}"),
            std::string::npos)
      << r.Out;
  // The other disabled entry is the one disabled by its id "Door seal".
  EXPECT_NE(r.Out.find("\"enabled\": false, \"id\": \"Door seal\""), std::string::npos) << r.Out;

  // A number out of range refuses the command even though "a.kv" is valid. The count in the
  // message is 3, because nothing was removed yet.
  r = Cli({"project", "remove", Project, "a.kv", "9"});
  EXPECT_EQ(r.Status, kExitUsage);
  EXPECT_NE(r.Err.find("there is no data file number 9 (the project has 3)"), std::string::npos) << r.Err;
  // Names and full paths can be mixed. a.kv and b.kv go, which leaves deep/c.kv alone.
  r = Cli({"project", "remove", Project, "a.kv", Dir.File("loggers/b.kv")});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("Removed 2 data files, 1 left"), std::string::npos) << r.Out;

  // The project file keeps the data file paths relative to its folder.
  const std::string text = qvs::test::ReadWholeFile(Project);
  // The only remaining entry stores its path relative to the project folder, with the id's quotes
  // doubled inside the quoted field.
  EXPECT_NE(text.find("<KVDataFileIDList>\"deep/c.kv,\"\"Door seal\"\",0\"</KVDataFileIDList>"), std::string::npos)
      << text;
  // No absolute path of the temporary folder appears anywhere in the project file.
  EXPECT_EQ(text.find(Dir.Folder()), std::string::npos) << text;
}

// Covers three refusals of `new` and then a recursive creation.
TEST_F(ProjectCommand, NewRefusesAnExistingFileAFolderWithoutDataFilesAndTheNameNewProject) {
  const std::string before = qvs::test::ReadWholeFile(Project);
  TCliResult r = Cli({"project", "new", Project});
  // A project that already exists points the user to `set`, and the file is left as it was.
  EXPECT_EQ(r.Status, kExitUsage);
  EXPECT_NE(r.Err.find("exists; change it with 'qvs-cli project set'"), std::string::npos) << r.Err;
  EXPECT_EQ(qvs::test::ReadWholeFile(Project), before);

  std::filesystem::create_directory(Dir.File("empty"));
  // A folder without *.kv or *.kvx files is a usage error, and no project file is created.
  r = Cli({"project", "new", Dir.File("other.qvs"), "--from-folder", Dir.File("empty")});
  EXPECT_EQ(r.Status, kExitUsage);
  EXPECT_NE(r.Err.find("no data files (*.kv, *.kvx) in the folder"), std::string::npos) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(Dir.File("other.qvs")));

  r = Cli({"project", "new", Dir.File("New Project.qvs")});
  // The reserved name fails with kExitFailed, not kExitUsage.
  EXPECT_EQ(r.Status, kExitFailed);
  EXPECT_NE(r.Err.find("You must give your project a name other than \"New Project\""), std::string::npos) << r.Err;

  // --recursive finds the data files of sub-folders; settings are given with the new project.
  r = Cli({"project", "new", Dir.File("all"), "--from-folder", Dir.Folder(), "-r", "SummaryPlotWhat=both"});
  // Giving "all" without an extension produces all.qvs, as the log entry below shows. With -r the
  // two loggers in sub-folders are found. lab.qvs, which sits in the same folder, is not counted
  // as a data file.
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("Created the project with 2 data files"), std::string::npos) << r.Out;
  // The creation is an entry of the workstation's event log, not a line of the output.
  EXPECT_EQ(r.Out.find("created;"), std::string::npos) << r.Out;
  // Reads recent entries of the workstation's event log, where the creation is recorded instead of
  // in the output.
  r = Cli({"log", "-n", "3"});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("  I  Project \"all\" created\n          File: " + Dir.File("all.qvs") + "\n"), std::string::npos)
      << r.Out;
}

// Round-trip and edge cases for the value parsers that `set` uses.
TEST(CliValues, DurationsDatesAndNumbersInTheFormsPeopleType) {
  const struct {
    const char* Text;
    std::optional<double> Seconds;
  } durations[] = {{"90", 5400},         {"30s", 30},
                   {"1h30m", 5400},      {"-15m", -900},
                   {"2d", 172800},       {"1d2h3m4s", 93784},
                   {"1.5h", 5400},       {"", std::nullopt},
                   {"m", std::nullopt},  {"30m1h", std::nullopt},
                   {"5x", std::nullopt}, {"1h 30m", std::nullopt}};
  // The second argument is the unit of a bare number. So "90" with unit 60 gives 5400 seconds.
  // "1d2h3m4s" gives 86400 + 7200 + 180 + 4 = 93784. Units out of order ("30m1h"), spaces, unknown
  // units and an empty text all give nullopt.
  for (const auto& c : durations) EXPECT_EQ(ParseDuration(c.Text, 60), c.Seconds) << c.Text;

  const TFormatSettings fs = TFormatSettings::Invariant();
  EXPECT_EQ(ParseDateTime("2026-11-02T08:30", fs), EncodeDateTime(2026, 11, 2, 8, 30, 0));
  EXPECT_EQ(ParseDateTime("2026-11-02", fs), EncodeDate(2026, 11, 2));
  EXPECT_EQ(ParseDateTime("08:30", fs), std::nullopt);  // a time alone is not a date
  // ParseDate refuses a time part, even one of a single second past midnight.
  EXPECT_EQ(ParseDate("2026-11-02 00:00:01", fs), std::nullopt);
  // A copy of the invariant settings with a day-first, dot-separated date and a comma as the
  // decimal separator.
  TFormatSettings german = fs;
  german.ShortDateFormat = "dd.mm.yyyy";
  german.DateSeparator = ".";
  german.DecimalSeparator = ",";
  EXPECT_EQ(ParseDateTime("02.11.2026 08:30", german), EncodeDateTime(2026, 11, 2, 8, 30, 0));
  EXPECT_EQ(ParseNumber("8,5", german), 8.5);
  // With a comma decimal separator both "8,5" and "8.5" are accepted. The invariant settings
  // refuse the comma.
  EXPECT_EQ(ParseNumber("8.5", german), 8.5);
  EXPECT_EQ(ParseNumber("8,5", fs), std::nullopt);
  // "nan" is refused as a number.
  EXPECT_EQ(ParseNumber("nan", fs), std::nullopt);

  // NumberText must give text that parses back to exactly the same double, compared with EXPECT_EQ
  // and no tolerance.
  for (const double v : {0.1, -10.0, 8.5, 1e-7, 123456789.125})
    EXPECT_EQ(ParseNumber(NumberText(v), fs), v) << NumberText(v);
  // Unit 1 makes a bare number mean seconds, so any form DurationText chooses parses back exactly,
  // zero included.
  for (const double s : {5400.0, -900.0, 45.0, 0.0, 93784.0})
    EXPECT_EQ(ParseDuration(DurationText(s), 1), s) << DurationText(s);
  EXPECT_EQ(JsonQuoted("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
}

}  // namespace
}  // namespace qvs::cli
