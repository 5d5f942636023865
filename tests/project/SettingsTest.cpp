// The settings file: every key in order with its default, damaged and odd files, the startup log
// lines, changing keys by name, and saves that a killed process cannot tear.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "TempFolder.h"
#include "core/TextForms.h"
#include "project/IniFile.h"
#include "project/Settings.h"

namespace qvs {
namespace {

using test::ReadWholeFile;
using test::TTempFolder;

constexpr TDateTime kToday = 45366.75;  // 2024-03-15 18:00

// The first folder gives the data, project and report folders, each ending in '/'. The second
// folder gives the master password file. The file date comes from kToday.
TProgramSettings Defaults() { return DefaultProgramSettings({"/home/lab/Documents/Kestova/QVS", "/var/lib/Kestova"}, kToday); }

std::vector<std::string> TableKeyNames() {
  std::vector<std::string> names;
  for (const auto& k : SettingKeys()) names.push_back(k.Name);
  return names;
}

// An unknown key yields "<unknown>", so a missing key shows up as a mismatch rather than as an
// empty string.
std::string Value(const TProgramSettings& s, std::string_view key) { return SettingValueText(s, key).value_or("<unknown>"); }

std::string SettingsXml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QVSConfiguration>" + body + "</QVSConfiguration>\n";
}

class SettingsFile : public ::testing::Test {
 protected:
  // The startup log goes into a "Startup Logs" sub-folder. A failed ASSERT here stops the test
  // before its body runs.
  void SetUp() override { ASSERT_TRUE(Log.CreateStartupLog(Folder.File("Startup Logs"))); }
  std::string LogText() const { return ReadWholeFile(Log.FileName()); }
  std::string Path() const { return Folder.File("QVS.CFG"); }

  TTempFolder Folder;
  std::vector<std::string> Recorded;
  // The log's clock is fixed at kToday. The second callback records the "where" name of each
  // reported error, so tests can check which step failed.
  TStartupLog Log{[] { return kToday; }, [this](const std::string& where, const std::string&) { Recorded.push_back(where); }};
};

TEST(SettingsKeys, TheTableListsEveryKeyOnceInFileOrder) {
  const auto names = TableKeyNames();
  // Names are compared with SameText, so two keys differing only in letter case would count as a
  // repeat.
  ASSERT_EQ(names.size(), 112u);
  EXPECT_EQ(names.front(), "Company");
  EXPECT_EQ(names[12], "SummaryReportFilename");
  EXPECT_EQ(names.back(), "CSVTimeSeparator");
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = i + 1; j < names.size(); ++j) EXPECT_FALSE(SameText(names[i], names[j])) << names[i];
}

TEST(SettingsKeys, DefaultsNameTheWorkstationFoldersAndToday) {
  const TProgramSettings d = Defaults();
  const struct {
    const char* Key;
    const char* Value;
  } cases[] = {
      {"Company", "Kestova International Ltd."},
      {"CurrentDatafileFolder", "/home/lab/Documents/Kestova/QVS/"},
      {"CurrentProjectFolder", "/home/lab/Documents/Kestova/QVS/Projects/"},
      {"SummaryReportFolder", "/home/lab/Documents/Kestova/QVS/Reports/"},
      {"AccessMasterPasswordFile", "/var/lib/Kestova/Master.acf"},
      {"FileDatestamp", "2024-03-15"},
      {"ReferenceScanWindowDuration", "01:00:00"},
      {"DataFileScanSegmentDuration", "00:15:00"},
      {"SummaryReportFilename", "\"%Project%\" yyyymmdd hhnnss"},
      {"LoggerReportPicture", "\"Logger\" # \"Validation Report \" dd mmm yyyy"},
      {"ReferenceCOMPort", "1"},
      {"MaxPastReportsEntries", "200"},
      {"MarginLeft", "25"},
      {"MarginBottom", "10"},
      {"LoggerTraceWidth", "0.25"},
      {"AccessPasswordLength", "8"},
      {"HeaderRight", "Filename: %Filename%"},
      {"FooterCenter", "%Company%"},
      {"CSVDateFormat", "dd/mm/yy"},
      {"FileMask", "*.kv"},
      {"SimulatedReferenceTemperature", "25"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(d, c.Key), c.Value) << c.Key;
}

TEST_F(SettingsFile, WithoutAFileTheDefaultsAreTakenAndTheFirstSaveWritesEveryKeyInOrder) {
  TSettingsFile file(Path(), &Log);
  TProgramSettings s;
  s.Company = "changed";
  // With no file present, Load still succeeds and overwrites every field with the defaults, so the
  // "changed" company is gone.
  EXPECT_TRUE(file.Load(s, Defaults()));
  EXPECT_EQ(s.Company, "Kestova International Ltd.");
  EXPECT_NE(LogText().find("INFO  Creating settings in file: " + Path()), std::string::npos) << LogText();

  ASSERT_TRUE(file.Save(s));
  EXPECT_NE(LogText().find("      Saving program settings in file: " + Path()), std::string::npos);
  TXMLConfiguration doc{"QVSConfiguration"};
  std::string error;
  ASSERT_TRUE(doc.Load(Path(), error)) << error;
  // The first save writes the whole table, and Keys() returns the elements in file order.
  EXPECT_EQ(doc.Keys(), TableKeyNames());

  TSettingsFile again(Path(), &Log);
  TProgramSettings reloaded;
  // Empty defaults are used here, so every compared value must have come from the file.
  ASSERT_TRUE(again.Load(reloaded, TProgramSettings{}));
  EXPECT_NE(LogText().find("      Loading program settings from file: " + Path()), std::string::npos);
  for (const auto& name : TableKeyNames()) EXPECT_EQ(Value(reloaded, name), Value(s, name)) << name;
}

TEST_F(SettingsFile, EveryKindReadsBackWhatWasSavedAndUnknownElementsSurvive) {
  // FutureOption is not in the table. It sits before Company to show that unknown elements are
  // kept in place, not dropped.
  Folder.Write("QVS.CFG", SettingsXml("<FutureOption>keep me</FutureOption><Company>old</Company>"));
  TSettingsFile file(Path(), &Log);
  TProgramSettings s;
  ASSERT_TRUE(file.Load(s, Defaults()));
  EXPECT_EQ(s.Company, "old");

  // The '&' and '<' must be escaped on save and restored on load for the round trip to match.
  s.Company = "Lab & Co <Cold chain>";
  s.ProjectFileHistory.Add("/p/a.qvs");
  s.ProjectFileHistory.Add("/p/b.qvs");
  s.AccessPasswordFileHistory.Add("/acf/one file.acf");
  s.HeaderAndFooterHistory.Add("Page %Page%, \"quoted\"");
  s.TRef_A = 0.1f;
  s.TRef_D = -2.5e-7f;
  s.TRefUnitID = "Thermometer 7";
  s.TRefProbeID = "Probe 12";
  s.TRefDescription = {"PT100 probe", "calibrated 2024, certificate 17"};
  s.UseHeaderSpace = false;
  s.UseFooterSpace = true;
  s.FileDatestamp = 45000;
  s.MinRegionDuration = 0.5;
  s.PastReports = {"/r/one.pdf", "/r/two.pdf"};
  s.EventLogColWidths = {80, 70, 20, 500};
  s.SequenceNumber = 41;
  s.MarginTop = 12.5;
  s.CSVTimeSeparator = ".";
  ASSERT_TRUE(file.Save(s));

  const std::string text = ReadWholeFile(Path());
  // The unknown element is written back verbatim next to the table's keys.
  EXPECT_NE(text.find("<FutureOption>keep me</FutureOption>"), std::string::npos);
  TProgramSettings back;
  ASSERT_TRUE(TSettingsFile(Path()).Load(back, Defaults()));
  for (const auto& name : TableKeyNames()) EXPECT_EQ(Value(back, name), Value(s, name)) << name;
  EXPECT_EQ(back.TRefUnitID, "Thermometer 7");
  EXPECT_EQ(back.TRefProbeID, "Probe 12");
  EXPECT_TRUE(back.UseFooterSpace);
  EXPECT_FALSE(back.UseHeaderSpace);
  // The history's limit of 10 survives a save and reload.
  EXPECT_EQ(back.ProjectFileHistory.MaxCount(), 10);
}

TEST_F(SettingsFile, WrongKindsAndHugeValuesGiveTheDefaultOrTheNearestValueInRange) {
  const struct {
    const char* Key;
    const char* Stored;
    const char* Read;
  } cases[] = {
      {"SequenceNumber", "abc", "0"},
      {"SequenceNumber", "99999999999999999999", "0"},
      {"SequenceNumber", "-5", "0"},
      {"MaxPastReportsEntries", "3", "10"},
      {"HeaderFontSize", "40", "16"},
      {"AccessTimeout", "0", "1"},
      {"MainFormState", "7", "2"},
      {"MarginLeft", "1e300", "200"},
      {"MarginRight", "-1e300", "-100"},
      {"MarginTop", "12,5", "15"},
      {"TRef_A", "1e300", "0"},
      {"TRef_B", "0.001", "0.001"},
      {"MaxSD", "NAN", "0.1"},
      {"UseFileDatestamp", "0", "0"},
      {"ShowExtraInfo", "yes", "0"},
      {"FileDatestamp", "45000.75", "2023-03-15"},
      {"FileDatestamp", "1e300", "2024-03-15"},
      {"MinRegionDuration", "2.25", "06:00:00"},
      {"EventLogColWidths", "90,x,30,400,55,66", "90,16,30,400"},
  };
  // Each case writes a file holding only its key, so every other value comes from the defaults.
  // Values out of range are clamped: HeaderFontSize 40 gives 16, AccessTimeout 0 gives 1,
  // MarginLeft 1e300 gives 200. Values that cannot be read give the default: "abc", "12,5", "NAN",
  // and a TRef_A too large for a float. MinRegionDuration 2.25 drops the whole days and keeps the
  // quarter day, 06:00:00. In the column widths, "x" becomes 16 and entries past the fourth are
  // dropped.
  for (const auto& c : cases) {
    Folder.Write("QVS.CFG", SettingsXml(std::string("<") + c.Key + ">" + c.Stored + "</" + c.Key + ">"));
    TProgramSettings s;
    ASSERT_TRUE(TSettingsFile(Path()).Load(s, Defaults())) << c.Key;
    EXPECT_EQ(Value(s, c.Key), c.Read) << c.Key << " stored as " << c.Stored;
  }
}

TEST_F(SettingsFile, HistoriesDropRepeatsAsTheirKindComparesThem) {
  // Channel IDs are compared ignoring case, so "CH 1" is a repeat of "Ch 1"; the blank line is
  // dropped too.
  Folder.Write("QVS.CFG", SettingsXml("<ReferenceCSVChannelIDHistory>Ch 1\r\nCH 1\r\n\r\nCh 2\r\n</ReferenceCSVChannelIDHistory>"
                                      "<ProjectFileHistory>/p/A.qvs\r\n/p/a.qvs\r\n/p/A.qvs\r\n</ProjectFileHistory>"));
  TProgramSettings s;
  ASSERT_TRUE(TSettingsFile(Path()).Load(s, Defaults()));
  EXPECT_EQ(s.ReferenceCSVChannelIDHistory.Items(), (std::vector<std::string>{"Ch 1", "Ch 2"}));
  // File paths on this platform differ by letter case.
  EXPECT_EQ(s.ProjectFileHistory.Items(), (std::vector<std::string>{"/p/A.qvs", "/p/a.qvs"}));
  // Eleven additions to a list of two leave it capped at 10, with the newest entry at index 0.
  for (int i = 1; i <= 11; ++i) s.ProjectFileHistory.Add("/p/project " + std::to_string(i) + ".qvs");
  EXPECT_EQ(s.ProjectFileHistory.Count(), 10);
  EXPECT_EQ(s.ProjectFileHistory[0], "/p/project 11.qvs");
}

TEST_F(SettingsFile, ADamagedFileGivesTheDefaultsAndIsCopiedAsideBeforeASaveReplacesIt) {
  // The third damaged file contains zero bytes, so its length is given explicitly.
  for (const std::string& damaged : {std::string("this is not XML"), SettingsXml("<Company>cut off"),
                                    std::string("\xff\xfe<\0Q\0", 6)}) {
    TTempFolder folder;
    const std::string path = folder.Write("QVS.CFG", damaged);
    // The clock fixes the timestamp that goes into the name of the copy.
    TSettingsFile file(path, &Log, [this](const std::string& where, const std::string&) { Recorded.push_back(where); },
                       [] { return kToday; });
    TProgramSettings s;
    // Load reports failure but still fills in the defaults.
    EXPECT_FALSE(file.Load(s, Defaults()));
    EXPECT_EQ(s.Company, "Kestova International Ltd.");
    EXPECT_NE(LogText().find("ERROR Error \"Exception (LoadXMLConfig (" + path), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("\" loading settings from file: " + path), std::string::npos);
    EXPECT_EQ(Recorded.back(), "LoadConfiguration");
    // The copy's name keeps the stem and extension and puts the time with '-' between its parts.
    const std::string copy = folder.File("QVS (damaged 2024-03-15 18-00-00).CFG");
    EXPECT_EQ(file.DamagedCopy(), copy);
    EXPECT_EQ(ReadWholeFile(copy), damaged);

    s.Company = "after repair";
    ASSERT_TRUE(file.Save(s)) << file.LastError();
    // A save after a failed load does not touch the copy. The folder then holds only the new file
    // and one copy, with no temporary file left behind.
    EXPECT_EQ(ReadWholeFile(copy), damaged);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2) << "one copy only";
    TProgramSettings back;
    ASSERT_TRUE(TSettingsFile(path).Load(back, Defaults()));
    EXPECT_EQ(back.Company, "after repair");
  }
}

TEST_F(SettingsFile, AFileDamagedAfterLoadingIsCopiedAsideBySave) {
  // An empty error callback is allowed here.
  TSettingsFile file(Path(), &Log, {}, [] { return kToday; });
  TProgramSettings s;
  ASSERT_TRUE(file.Load(s, Defaults()));
  // The file is damaged on disk after a good load, so Save must check the current file before
  // replacing it.
  Folder.Write("QVS.CFG", "<broken");
  ASSERT_TRUE(file.Save(s));
  EXPECT_EQ(ReadWholeFile(file.DamagedCopy()), "<broken");
}

TEST_F(SettingsFile, SavingWhereNothingCanBeWrittenLogsTheErrorAndKeepsTheOldFile) {
  // The superuser ignores folder permissions, so the save would succeed and the check would mean
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not stop the superuser";
  Folder.Write("ro/QVS.CFG", SettingsXml("<Company>old</Company>"));
  // Without write permission on the folder, no new file can be created in it, such as the
  // temporary file a save writes next to the target.
  std::filesystem::permissions(Folder.File("ro"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  TSettingsFile file(Folder.File("ro/QVS.CFG"), &Log, [this](const std::string& w, const std::string&) { Recorded.push_back(w); });
  TProgramSettings s;
  ASSERT_TRUE(file.Load(s, Defaults()));
  s.Company = "new";
  EXPECT_FALSE(file.Save(s));
  EXPECT_EQ(Recorded.back(), "SaveConfiguration");
  EXPECT_NE(LogText().find("ERROR Error \"Exception (SaveXMLConfig"), std::string::npos);
  // The failed save leaves the old content in place.
  EXPECT_NE(ReadWholeFile(Folder.File("ro/QVS.CFG")).find("<Company>old</Company>"), std::string::npos);
}

TEST(SettingsByName, ValuesThatFitTheirKeyAreTaken) {
  const struct {
    const char* Key;
    std::vector<std::string> Values;
    const char* Shown;
  } cases[] = {
      {"company", {"ACME Labs"}, "ACME Labs"},
      {"HeaderFontSize", {"16"}, "16"},
      {"MarginLeft", {"-100"}, "-100"},
      {"TRef_A", {"0.1"}, "0.1"},
      {"ApplyTCorrectionWhenLogging", {"false"}, "0"},
      {"GraphDebug", {"1"}, "1"},
      {"MinRegionDuration", {"02:30"}, "02:30:00"},
      {"ReferenceScanWindowDuration", {"0.5"}, "12:00:00"},
      {"FileDatestamp", {"2024-02-29"}, "2024-02-29"},
      {"PastReports", {"/r/a.pdf", "/r/b.pdf"}, "/r/a.pdf\n/r/b.pdf"},
      {"ProjectFileHistory", {}, ""},
      {"EventLogColWidths", {"10,20"}, "10,20,20,420"},
      {"TRefDescription", {"line one", "line, two"}, "line one\nline, two"},
  };
  // Keys match ignoring case ("company"). "false" is stored as 0. "02:30" is filled out to
  // 02:30:00, and 0.5 of a day shows as 12:00:00. Lists take several values joined by newlines, an
  // empty list is accepted, and missing column widths are filled in.
  for (const auto& c : cases) {
    TProgramSettings s = Defaults();
    std::string error;
    EXPECT_TRUE(SetSettingValue(s, c.Key, c.Values, error)) << c.Key << ": " << error;
    EXPECT_EQ(Value(s, c.Key), c.Shown) << c.Key;
  }
}

TEST(SettingsByName, ValuesThatDoNotFitAreRefusedNamingTheKeyAndWhatItTakes) {
  const struct {
    const char* Key;
    std::vector<std::string> Values;
    const char* Message;
  } cases[] = {
      {"HeaderFontSize", {"17"}, "HeaderFontSize: \"17\" refused; HeaderFontSize takes an integer from 3 to 16"},
      {"HeaderFontSize", {"ten"}, "HeaderFontSize: \"ten\" refused; HeaderFontSize takes an integer from 3 to 16"},
      {"MarginTop", {"12,5"}, "MarginTop: \"12,5\" refused; MarginTop takes a number with \".\" as decimal separator "
                              "from -100 to 200"},
      {"MaxPastReportsEntries", {"5"}, "MaxPastReportsEntries: \"5\" refused; MaxPastReportsEntries takes an integer "
                                       "from 10 to 1000000"},
      {"GraphTest", {"maybe"}, "GraphTest: \"maybe\" refused; GraphTest takes a flag: 1 or 0 (also true/false, "
                               "yes/no, on/off)"},
      {"FileDatestamp", {"2023-02-29"}, "FileDatestamp: \"2023-02-29\" refused; FileDatestamp takes a date, yyyy-mm-dd"},
      {"MinRegionDuration", {"25:00"}, "MinRegionDuration: \"25:00\" refused; MinRegionDuration takes a duration below "
                                       "one day, hh:nn or hh:nn:ss"},
      {"TRef_A", {"1e40"}, "TRef_A: \"1e40\" refused; TRef_A takes a number with \".\" as decimal separator"},
      {"Company", {"a", "b"}, "Company takes one value, not 2"},
      {"EventLogColWidths", {"1,2,3,4,5"}, "EventLogColWidths: \"1,2,3,4,5\" refused; EventLogColWidths takes "
                                          "comma-separated widths from 0 to 10000, at most 4 of them"},
      {"NoSuchKey", {"1"}, "unknown setting \"NoSuchKey\""},
  };
  for (const auto& c : cases) {
    TProgramSettings s = Defaults();
    const std::string before = Value(s, c.Key);
    std::string error;
    EXPECT_FALSE(SetSettingValue(s, c.Key, c.Values, error)) << c.Key;
    EXPECT_EQ(error, c.Message);
    // A refused value leaves the setting exactly as it was.
    EXPECT_EQ(Value(s, c.Key), before) << c.Key;
  }
  TProgramSettings s = Defaults();
  std::string error;
  // Eleven entries exceed the history's limit of 10.
  EXPECT_FALSE(SetSettingValue(s, "ProjectFileHistory", std::vector<std::string>(11, "x"), error));
  EXPECT_NE(error.find("refused; ProjectFileHistory takes a list of at most 10 entries"), std::string::npos) << error;
}

// A child process saves the settings over and over with a growing sequence number and is killed at
// a random moment: the file left behind always loads completely, holding one of the saved numbers.
TEST(SettingsKill, AKilledSaveLeavesTheOldOrTheNewFile) {
  TTempFolder folder;
  const std::string path = folder.File("QVS.CFG");
  {
    TProgramSettings s;
    s.SequenceNumber = 1;
    ASSERT_TRUE(TSettingsFile(path).Save(s));
  }
  // A fixed seed makes the kill times the same on every run.
  std::mt19937 random(20240315);
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never returns; it saves until it is killed, so it never reaches the test's own
    // assertions.
    if (child == 0) {
      TSettingsFile file(path);
      TProgramSettings s;
      // The file exists from the first save, so the child starts from sequence number 1.
      file.Load(s, TProgramSettings{});
      for (;;) {
        ++s.SequenceNumber;
        // Each save adds one report, so a complete file always holds SequenceNumber - 1 reports:
        // number 5 goes with 4 reports.
        s.PastReports.push_back("/reports/report " + std::to_string(s.SequenceNumber) + ".pdf");
        file.Save(s);
      }
    }
    // The wait lies between 2000 and 41999 microseconds, so kills land at varied points in the
    // save loop.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 40000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    TXMLConfiguration doc{"QVSConfiguration"};
    std::string error;
    ASSERT_TRUE(doc.Load(path, error)) << "round " << round << ": " << error;
    // A full key list in table order shows the file was not left half written.
    ASSERT_EQ(doc.Keys(), TableKeyNames()) << "round " << round;
    TProgramSettings s;
    ASSERT_TRUE(TSettingsFile(path).Load(s, TProgramSettings{}));
    EXPECT_EQ(static_cast<int>(s.PastReports.size()), s.SequenceNumber - 1) << "round " << round;
  }
  // A killed save may leave its temporary file behind, so only files whose names start with
  // ".QVS.CFG.tmp" are allowed beside the settings file.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    EXPECT_TRUE(entry.path().filename() == "QVS.CFG" || entry.path().filename().string().rfind(".QVS.CFG.tmp", 0) == 0)
        << entry.path();
}

TEST(ToolbarPositionsFile, SectionsAndKeysReadBackAndOddLinesAreSkipped) {
  TTempFolder folder;
  TIniFile ini;
  ini.WriteInteger("Toolbars Main", "Left", 12);
  ini.WriteString("Toolbars Main", "Dock", "Top");
  // The newline inside the value is read back as a space, so "[evil]" does not become a section of
  // its own.
  ini.WriteString("Toolbars Run", "Visible", "1\n[evil]");
  std::string error;
  ASSERT_TRUE(ini.Save(folder.File("QVS.INI"), error)) << error;
  TIniFile back;
  ASSERT_TRUE(back.Load(folder.File("QVS.INI"), error));
  EXPECT_EQ(back.Sections(), (std::vector<std::string>{"Toolbars Main", "Toolbars Run"}));
  // Section and key names are looked up ignoring case.
  EXPECT_EQ(back.ReadInteger("toolbars main", "LEFT", 0), 12);
  EXPECT_EQ(back.ReadString("Toolbars Run", "Visible", ""), "1 [evil]");

  // FromText replaces the contents. It skips lines before the first section, lines without '=',
  // lines with an empty key, and ';' comments. It trims spaces and the trailing CR around values,
  // and merges the repeated [A] into one section.
  back.FromText("junk before a section\n[A]\nno equals sign\n=no key\n; comment\nk = v \r\n[A]\nk2=v2");
  EXPECT_EQ(back.Sections(), std::vector<std::string>{"A"});
  EXPECT_EQ(back.ReadString("A", "k", ""), "v");
  EXPECT_EQ(back.ReadString("A", "k2", ""), "v2");
  // A missing file loads successfully and leaves the contents empty.
  EXPECT_TRUE(back.Load(folder.File("missing.ini"), error));
  EXPECT_TRUE(back.Empty());
}

}  // namespace
}  // namespace qvs
