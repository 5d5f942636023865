// The project file: every key with its default and new value, the data file list, relative paths,
// and what loading bad files does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "ProjectFixture.h"
#include "core/TextForms.h"

namespace qvs {
namespace {

using test::ReadWholeFile;

// The keys of a project file in the order they are written.
const std::vector<std::string> kProjectKeys = [] {
  // Keys in the order saving writes them: the eight project keys, then fourteen reference keys for
  // RefT and the same for RefH, then the rest; spellings such as OVANDatafIlePath must match the
  // file exactly, because KeysInFile compares names character by character.
  std::vector<std::string> keys{"Client",     "Site",           "Description",       "ReportNotes",
                                "CreateDate", "LastAccessDate", "LastReportRunDate", "LastEditDate"};
  // All RefT keys come before all RefH keys: RefTSource to RefTCSVChannelID, then RefHSource.
  for (const char* q : {"RefT", "RefH"})
    for (const char* k : {"Source", "Constant", "LoggerFile", "ASCIIFile", "UseASCIIDate", "UseThisDate", "TimeOffset",
                          "IgnoreMalformedLines", "ApplyCorrection", "OVANChannel", "CSVFile", "CSVUseChannelNumber",
                          "CSVChannelNumber", "CSVChannelID"})
      keys.push_back(std::string(q) + k);
  // The remaining keys; ReportKind is stored under SummaryPlotWhat, as the clamping test shows.
  for (const char* k : {"KVDataFileIDList",
                        "OVANDatafIlePath",
                        "EnableReferenceThread",
                        "SummaryReport",
                        "SummaryEntireLoggerRecord",
                        "SummaryPlotWhat",
                        "SummaryStartDate",
                        "SummaryStartTime",
                        "SummaryEndDate",
                        "SummaryEndTime",
                        "SummaryUpperTemperatureLimit",
                        "SummaryLowerTemperatureLimit",
                        "SummaryUpperHumidityLimit",
                        "SummaryLowerHumidityLimit",
                        "SummaryPlotTraces",
                        "SummaryPlotMean",
                        "SummaryPlotSpread",
                        "SummaryPlotSD",
                        "SummaryPlotError",
                        "SummaryPlotErrorVsTemperature",
                        "SummaryPlotTrendLine",
                        "SummaryPlotTrendLinePolynomalOrder",
                        "SummaryPlotErrorvsHumidity",
                        "SummaryPlotMeanSeparately",
                        "SummaryPlotReferenceSeparately",
                        "SummaryPlotVariance",
                        "SummaryPlotReference",
                        "SummaryMaxTracesPerGraph",
                        "SummaryTemperatureAxisLimits",
                        "SummaryUpperTemperaturePlot",
                        "SummaryLowerTemperaturePlot",
                        "SummaryTemperatureSpanEnable",
                        "SummaryTemperatureSpan",
                        "SummaryHumidityAxisLimits",
                        "SummaryUpperHumidityPlot",
                        "SummaryLowerHumidityPlot",
                        "SummaryHumiditySpanEnable",
                        "SummaryHumiditySpan",
                        "SummaryDontReportDifferentSampleRates",
                        "SummaryReportCalibration",
                        "SummaryReportDataFiles",
                        "SummaryReportRunDetails",
                        "SummaryOpenPDF",
                        "SummarySerialNumber",
                        "SummaryLoggerFirmware",
                        "SummaryID",
                        "SummarySamples",
                        "SummarySamplePeriod",
                        "SummaryStart",
                        "SummaryEnd",
                        "SummaryFrom",
                        "SummaryUntil",
                        "SummaryMinimum",
                        "SummaryMaximum",
                        "SummaryRange",
                        "SummaryTimeBelow",
                        "SummaryTimeAbove",
                        "SummaryMean",
                        "SummarySD",
                        "SummaryVariance",
                        "SummaryError",
                        "PaperSize",
                        "PaperOrientation"})
    keys.push_back(k);
  return keys;
}();

// The element names of a saved file's root (the lines indented by two blanks), read from its text.
std::vector<std::string> KeysInFile(const std::string& path) {
  const std::string text = ReadWholeFile(path);
  std::vector<std::string> keys;
  // Each match of "\n  <" is a line indented by two blanks that starts a tag; a closing tag or
  // declaration fails the letter check and is skipped, and deeper lines do not match because their
  // third character is a blank.
  for (std::size_t at = text.find("\n  <"); at != std::string::npos; at = text.find("\n  <", at + 1)) {
    // The name starts 4 characters after the match: newline, two blanks and '<'.
    const std::size_t from = at + 4;
    if (from >= text.size() || !std::isalpha(static_cast<unsigned char>(text[from]))) continue;
    std::size_t to = from;
    while (to < text.size() && std::isalnum(static_cast<unsigned char>(text[to]))) ++to;
    // The name ends at the first character that is not a letter or digit, so "<FutureOption mode="
    // gives "FutureOption".
    keys.push_back(text.substr(from, to - from));
  }
  return keys;
}

// The text of one element in a saved file's text.
std::string ElementTextIn(const std::string& text, const std::string& key) {
  // Only the first element of that name counts; a missing one gives "<missing>", which no saved
  // value equals.
  const auto start = text.find("<" + key + ">");
  if (start == std::string::npos) return "<missing>";
  // Skips '<', the name and '>': for "Client" the text starts 8 characters after the match.
  const auto from = start + key.size() + 2;
  // Without a closing tag find gives npos, and substr then returns the rest of the text.
  return text.substr(from, text.find("</" + key + ">") - from);
}

std::string ElementText(const std::string& path, const std::string& key) {
  return ElementTextIn(ReadWholeFile(path), key);
}

constexpr double kDateTolerance = 1e-9;  // the file keeps 15 significant digits

// Both macros need variables named actual and expected in the calling scope, and stream the field
// name so a failure names the field.
#define EXPECT_SAME(field) EXPECT_EQ(actual.field, expected.field) << #field
// Used for the double fields, which pass through the file's text form; integers, flags and strings
// are compared exactly.
#define EXPECT_CLOSE(field) EXPECT_NEAR(actual.field, expected.field, kDateTolerance) << #field

// One check for each of the fourteen reference keys, used for both RefT and RefH.
void ExpectSameReference(const TReferenceOptions& actual, const TReferenceOptions& expected) {
  EXPECT_SAME(Source);
  EXPECT_CLOSE(Constant);
  EXPECT_SAME(LoggerFile);
  EXPECT_SAME(ASCIIFile);
  EXPECT_SAME(UseASCIIDate);
  EXPECT_CLOSE(UseThisDate);
  EXPECT_SAME(TimeOffset);
  EXPECT_SAME(IgnoreMalformedLines);
  EXPECT_SAME(ApplyCorrection);
  EXPECT_SAME(OVANChannel);
  EXPECT_SAME(CSVFile);
  EXPECT_SAME(CSVUseChannelNumber);
  EXPECT_SAME(CSVChannelNumber);
  EXPECT_SAME(CSVChannelID);
}

// Each field stands for one key of kProjectKeys; the data file list is compared separately through
// DataFileList.
void ExpectSameOptions(const TProjectOptions& actual, const TProjectOptions& expected) {
  EXPECT_SAME(Client);
  EXPECT_SAME(Site);
  EXPECT_SAME(Description);
  EXPECT_SAME(ReportNotes);
  EXPECT_CLOSE(CreateDate);
  EXPECT_CLOSE(LastAccessDate);
  EXPECT_CLOSE(LastReportRunDate);
  EXPECT_CLOSE(LastEditDate);
  ExpectSameReference(actual.TemperatureReference, expected.TemperatureReference);
  ExpectSameReference(actual.HumidityReference, expected.HumidityReference);
  EXPECT_SAME(OVANDatafilePath);
  EXPECT_SAME(EnableReferenceThread);
  EXPECT_SAME(SummaryReport);
  EXPECT_SAME(SummaryEntireLoggerRecord);
  EXPECT_SAME(ReportKind);
  EXPECT_CLOSE(SummaryStartDate);
  EXPECT_CLOSE(SummaryStartTime);
  EXPECT_CLOSE(SummaryEndDate);
  EXPECT_CLOSE(SummaryEndTime);
  EXPECT_CLOSE(SummaryUpperTemperatureLimit);
  EXPECT_CLOSE(SummaryLowerTemperatureLimit);
  EXPECT_CLOSE(SummaryUpperHumidityLimit);
  EXPECT_CLOSE(SummaryLowerHumidityLimit);
  EXPECT_SAME(SummaryPlotTraces);
  EXPECT_SAME(SummaryPlotMean);
  EXPECT_SAME(SummaryPlotSpread);
  EXPECT_SAME(SummaryPlotSD);
  EXPECT_SAME(SummaryPlotError);
  EXPECT_SAME(SummaryPlotErrorVsTemperature);
  EXPECT_SAME(SummaryPlotTrendLine);
  EXPECT_SAME(SummaryPlotTrendLinePolynomalOrder);
  EXPECT_SAME(SummaryPlotErrorvsHumidity);
  EXPECT_SAME(SummaryPlotMeanSeparately);
  EXPECT_SAME(SummaryPlotReferenceSeparately);
  EXPECT_SAME(SummaryPlotVariance);
  EXPECT_SAME(SummaryPlotReference);
  EXPECT_SAME(SummaryMaxTracesPerGraph);
  EXPECT_SAME(SummaryTemperatureAxisLimits);
  EXPECT_CLOSE(SummaryUpperTemperaturePlot);
  EXPECT_CLOSE(SummaryLowerTemperaturePlot);
  EXPECT_SAME(SummaryTemperatureSpanEnable);
  EXPECT_CLOSE(SummaryTemperatureSpan);
  EXPECT_SAME(SummaryHumidityAxisLimits);
  EXPECT_CLOSE(SummaryUpperHumidityPlot);
  EXPECT_CLOSE(SummaryLowerHumidityPlot);
  EXPECT_SAME(SummaryHumiditySpanEnable);
  EXPECT_CLOSE(SummaryHumiditySpan);
  EXPECT_SAME(SummaryDontReportDifferentSampleRates);
  EXPECT_SAME(SummaryReportCalibration);
  EXPECT_SAME(SummaryReportDataFiles);
  EXPECT_SAME(SummaryReportRunDetails);
  EXPECT_SAME(SummaryOpenPDF);
  EXPECT_SAME(SummarySerialNumber);
  EXPECT_SAME(SummaryLoggerFirmware);
  EXPECT_SAME(SummaryID);
  EXPECT_SAME(SummarySamples);
  EXPECT_SAME(SummarySamplePeriod);
  EXPECT_SAME(SummaryStart);
  EXPECT_SAME(SummaryEnd);
  EXPECT_SAME(SummaryFrom);
  EXPECT_SAME(SummaryUntil);
  EXPECT_SAME(SummaryMinimum);
  EXPECT_SAME(SummaryMaximum);
  EXPECT_SAME(SummaryRange);
  EXPECT_SAME(SummaryTimeBelow);
  EXPECT_SAME(SummaryTimeAbove);
  EXPECT_SAME(SummaryMean);
  EXPECT_SAME(SummarySD);
  EXPECT_SAME(SummaryVariance);
  EXPECT_SAME(SummaryError);
  EXPECT_SAME(PaperSize);
  EXPECT_SAME(PaperOrientation);
}

// Options in which every value differs from both its default and its new-project value.
TProjectOptions EveryValueChanged(const std::string& refFolder) {
  TProjectOptions o;
  // Non-ASCII UTF-8 bytes and the XML-special characters & and < in Client, leading and trailing
  // blanks and quotes in Site, so the round trip covers escaping and kept blanks.
  o.Client = "Caf\xC3\xA9 M\xC3\xBCller & Fils <Nord>";
  o.Site = "  Cold room \"B\", level 2  ";
  // An empty middle line and quotes test the list form of Description; ReportNotes has a single
  // line.
  o.Description = {"First line, with a comma", "", "\"Quoted\" third line"};
  o.ReportNotes = {"Only line"};
  o.CreateDate = 44000.125;
  o.LastAccessDate = 44001.25;
  o.LastReportRunDate = 44002.375;
  o.LastEditDate = 44003.5;
  // Fills one reference from a base number, 6 for RefT and 3 for RefH, so the two references
  // differ and a swap of them would fail the comparison.
  const auto reference = [&](TReferenceOptions& r, const std::string& q, int base) {
    r.Source = static_cast<std::uint8_t>(base);
    r.Constant = -12.375 - base;
    // Every file lies under refFolder, one in a subfolder, so saving must write relative paths and
    // loading must turn them back into these.
    r.LoggerFile = refFolder + q + " logger.kv";
    r.ASCIIFile = refFolder + q + ".txt";
    r.UseASCIIDate = false;
    r.UseThisDate = 45000.0 + base + 0.3125;
    r.TimeOffset = -90 - base;
    r.IgnoreMalformedLines = true;
    r.ApplyCorrection = false;
    r.OVANChannel = 200 + base;
    r.CSVFile = refFolder + "sub/" + q + ".csv";
    r.CSVUseChannelNumber = false;
    r.CSVChannelNumber = 40 + base;
    // Commas and outer blanks inside the ID must survive.
    r.CSVChannelID = " Channel, " + q + " ";
  };
  reference(o.TemperatureReference, "T", 6);
  reference(o.HumidityReference, "H", 3);
  // A relative path with a backslash, checked later to be written exactly as entered.
  o.OVANDatafilePath = "relative\\as entered";
  o.EnableReferenceThread = true;
  o.SummaryReport = false;
  o.SummaryEntireLoggerRecord = false;
  o.ReportKind = rkTemperatureAndHumidity;
  o.SummaryStartDate = 45100;
  o.SummaryStartTime = 0.25;
  o.SummaryEndDate = 45102;
  o.SummaryEndTime = 0.75;
  o.SummaryUpperTemperatureLimit = 8.5;
  o.SummaryLowerTemperatureLimit = 2.25;
  o.SummaryUpperHumidityLimit = 65.5;
  o.SummaryLowerHumidityLimit = 35.125;
  o.SummaryPlotTraces = false;
  o.SummaryPlotMean = o.SummaryPlotSpread = o.SummaryPlotSD = o.SummaryPlotError = true;
  o.SummaryPlotErrorVsTemperature = o.SummaryPlotTrendLine = true;
  o.SummaryPlotTrendLinePolynomalOrder = 7;
  o.SummaryPlotErrorvsHumidity = o.SummaryPlotMeanSeparately = o.SummaryPlotReferenceSeparately = true;
  o.SummaryPlotVariance = true;
  o.SummaryPlotReference = true;  // new projects clear it, the default sets it: neither tells
  o.SummaryMaxTracesPerGraph = 42;
  o.SummaryTemperatureAxisLimits = true;
  o.SummaryUpperTemperaturePlot = 30.5;
  o.SummaryLowerTemperaturePlot = -40.25;
  o.SummaryTemperatureSpanEnable = true;
  o.SummaryTemperatureSpan = 0.5;
  o.SummaryHumidityAxisLimits = true;
  o.SummaryUpperHumidityPlot = 95;
  o.SummaryLowerHumidityPlot = 5;
  o.SummaryHumiditySpanEnable = true;
  o.SummaryHumiditySpan = 150;
  o.SummaryDontReportDifferentSampleRates = o.SummaryReportCalibration = true;
  o.SummaryOpenPDF = false;
  o.SummaryReportDataFiles = o.SummaryReportRunDetails = false;
  o.SummarySerialNumber = o.SummaryLoggerFirmware = o.SummaryID = o.SummarySamples = false;
  o.SummarySamplePeriod = true;
  o.SummaryStart = o.SummaryEnd = true;
  o.SummaryFrom = o.SummaryUntil = o.SummaryMinimum = o.SummaryMaximum = o.SummaryRange = false;
  o.SummaryTimeBelow = o.SummaryTimeAbove = o.SummaryMean = o.SummarySD = o.SummaryVariance = false;
  o.SummaryError = false;
  o.PaperSize = "Legal";
  o.PaperOrientation = 0;
  return o;
}

// Tests use Ctx, State, Temp, Now, Console and the helpers MakeFolder, AddDataFile and Entry of
// test::ProjectFixture.
class ProjectFile : public test::ProjectFixture {
 protected:
  // Writes a project file from its inner elements.
  std::string WriteProject(const std::string& name, const std::string& elements) {
    // The elements go straight inside the root with no line breaks, unlike a saved file.
    return Temp.Write(name,
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QVSProject>" + elements + "</QVSProject>\r\n");
  }
};

TEST_F(ProjectFile, SavingWritesEveryKeyInFileOrder) {
  // New-project values are the baseline whose key order and number forms are checked.
  ApplyNewProjectValues(Ctx.Options, Ctx.DataFileList, Now);
  const std::string path = Temp.File("Order.qvs");
  ASSERT_TRUE(SaveProject(Ctx, State, path)) << State.LastError;
  // The saved root holds exactly the keys of kProjectKeys, in that order, none more or fewer.
  EXPECT_EQ(KeysInFile(path), kProjectKeys);
  // Doubles are written with 15 significant digits and a four-digit exponent, 0 as
  // 0.00000000000000E+0000 and 80 as 8.00000000000000E+0001; flags as "1".
  EXPECT_EQ(ElementText(path, "RefTConstant"), "0.00000000000000E+0000");
  EXPECT_EQ(ElementText(path, "SummaryUpperHumidityLimit"), "8.00000000000000E+0001");
  EXPECT_EQ(ElementText(path, "RefTUseASCIIDate"), "1");
  // Description is written as a quoted comma-separated list even for a single line.
  EXPECT_EQ(ElementText(path, "Description"), "\"Enter a description for the project\"");
}

TEST_F(ProjectFile, ARoundTripKeepsEveryKeyAndTheDataFileList) {
  const std::string projects = MakeFolder("projects");
  const std::string data = MakeFolder("data");
  Ctx.Options = EveryValueChanged(data);
  // Three data files: an ID with a comma, a disabled file in a subfolder with no ID, and one
  // beside the project whose ID holds quotes.
  AddDataFile(data + "Logger 1.kv", "Room, north", true);
  AddDataFile(data + "sub/L2.kvx", "", false);
  AddDataFile(projects + "beside.kv", "\"quoted\" id", true);
  // Marked modified so saving stamps both LastAccessDate and LastEditDate with Now, hence the two
  // changes to expected.
  State.Modified = true;
  TProjectOptions expected = Ctx.Options;
  expected.LastAccessDate = Now;
  expected.LastEditDate = Now;

  const std::string path = projects + "Round trip.qvs";
  ASSERT_TRUE(SaveProject(Ctx, State, path)) << State.LastError;
  // A successful save clears Modified.
  EXPECT_FALSE(State.Modified);

  test::TRecordingConsole console2;
  // A second context whose clock returns 46000, so its later save shows in LastAccessDate.
  TQVSContext loaded(console2, TFormatSettings::Invariant(), [] { return 46000.0; });
  TProjectState state2;
  ASSERT_TRUE(LoadProject(loaded, state2, path)) << state2.LastError;
  ExpectSameOptions(loaded.Options, expected);
  ASSERT_EQ(loaded.DataFileList.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded.DataFileList.Path(i), Ctx.DataFileList.Path(i));
    EXPECT_EQ(loaded.DataFileList.Entry(i).ID, Ctx.DataFileList.Entry(i).ID);
    EXPECT_EQ(loaded.DataFileList.Entry(i).Enabled, Ctx.DataFileList.Entry(i).Enabled);
  }
  // Loading makes the file the current project, sets its folder and puts it in the history.
  EXPECT_EQ(state2.CurrentProject, path);
  EXPECT_EQ(state2.ProjectFolder, projects);
  EXPECT_EQ(state2.ProjectFileHistory.Items(), std::vector<std::string>{path});

  // Paths are stored relative to the project's folder, with "/".
  EXPECT_EQ(ElementText(path, "RefTASCIIFile"), "../data/T.txt");
  EXPECT_EQ(ElementText(path, "RefHCSVFile"), "../data/sub/H.csv");
  // OVANDatafIlePath keeps the text as entered, backslash included, without being made relative.
  EXPECT_EQ(ElementText(path, "OVANDatafIlePath"), "relative\\as entered");
  // Saving what was loaded writes the same values again (only the access time is new).
  const std::string first = ReadWholeFile(path);
  // Saved again from the loaded context; state2 is unmodified, so only LastAccessDate takes the
  // new clock while LastEditDate stays as first written.
  ASSERT_TRUE(SaveProject(loaded, state2, path)) << state2.LastError;
  const std::string second = ReadWholeFile(path);
  for (const auto& key : kProjectKeys)
    if (key != "LastAccessDate") {
      EXPECT_EQ(ElementTextIn(second, key), ElementTextIn(first, key)) << key;
    }
  // 46000 written as 4.60000000000000E+0004.
  EXPECT_EQ(ElementTextIn(second, "LastAccessDate"), "4.60000000000000E+0004");
}

TEST_F(ProjectFile, AFileWithOnlyTheRootElementLoadsEveryDefault) {
  const std::string path = WriteProject("Bare.qvs", "");
  // Set to a value other than the default, so the check shows that loading overwrote it.
  Ctx.Options.ReportKind = rkTemperature;
  ASSERT_TRUE(LoadProject(Ctx, State, path)) << State.LastError;
  const TProjectOptions& o = Ctx.Options;
  TProjectOptions expected;  // the initial values, then the Default column where it differs
  expected.CreateDate = expected.LastAccessDate = Now;
  expected.TemperatureReference.UseThisDate = expected.HumidityReference.UseThisDate = Now;
  expected.TemperatureReference.IgnoreMalformedLines = expected.HumidityReference.IgnoreMalformedLines = true;
  expected.ReportKind = rkHumidity;
  expected.SummaryStartDate = expected.SummaryEndDate = DateOf(Now);  // today, not yesterday
  expected.SummaryStartTime = expected.SummaryEndTime = TimeOf(Now);
  expected.SummaryPlotReference = true;
  expected.SummarySamplePeriod = true;
  ExpectSameOptions(o, expected);
  EXPECT_EQ(Ctx.DataFileList.Count(), 0);
  // Every option the file lacks is named as taken with its default; the data file list is no option.
  std::vector<std::string> options = kProjectKeys;
  // KVDataFileIDList is the only key removed; the rest stay in file order.
  std::erase(options, "KVDataFileIDList");
  EXPECT_EQ(o.DefaultedKeys, options);
}

// A project written before the report named its data files and run details has neither key: both
// sections are on, and the run details name the two keys among the defaults taken.
TEST_F(ProjectFile, AnOlderFileWithoutTheNewReportKeysReportsDataFilesAndRunDetails) {
  // A file saved now, then stripped of the two keys to look like an older one.
  ApplyNewProjectValues(Ctx.Options, Ctx.DataFileList, Now);
  const std::string path = Temp.File("Older.qvs");
  ASSERT_TRUE(SaveProject(Ctx, State, path)) << State.LastError;
  std::string text = ReadWholeFile(path);
  for (const char* key : {"SummaryReportDataFiles", "SummaryReportRunDetails"}) {
    // Each key's line starts with two blanks; it is erased through its newline so the rest of the
    // file keeps its shape.
    const std::size_t from = text.find(std::string("  <") + key + ">");
    ASSERT_NE(from, std::string::npos) << key;
    text.erase(from, text.find('\n', from) + 1 - from);
  }
  Temp.Write("Older.qvs", text);
  // Both cleared beforehand so that loading has to set them.
  Ctx.Options.SummaryReportDataFiles = Ctx.Options.SummaryReportRunDetails = false;
  ASSERT_TRUE(LoadProject(Ctx, State, path)) << State.LastError;
  EXPECT_TRUE(Ctx.Options.SummaryReportDataFiles);
  EXPECT_TRUE(Ctx.Options.SummaryReportRunDetails);
  // Only the two stripped keys are listed, in file order.
  EXPECT_EQ(Ctx.Options.DefaultedKeys, (std::vector<std::string>{"SummaryReportDataFiles", "SummaryReportRunDetails"}));
  // Saved, the file holds both, and nothing is taken by default any more.
  ASSERT_TRUE(SaveProject(Ctx, State, path)) << State.LastError;
  // After saving, the file holds every key, so none is listed as defaulted.
  EXPECT_TRUE(Ctx.Options.DefaultedKeys.empty());
  EXPECT_EQ(ElementText(path, "SummaryReportDataFiles"), "1");
  ASSERT_TRUE(LoadProject(Ctx, State, path)) << State.LastError;
  EXPECT_TRUE(Ctx.Options.DefaultedKeys.empty());
}

TEST_F(ProjectFile, ValuesOfTheWrongKindGiveTheDefaultAndOutOfRangeValuesAreClamped) {
  const std::string path =
      WriteProject("Odd.qvs",
                   "<RefTSource>9</RefTSource><RefHSource>-1</RefHSource>"
                   "<RefTConstant>1,5</RefTConstant><RefHConstant>1e6</RefHConstant>"
                   "<RefTTimeOffset>5000</RefTTimeOffset><RefHTimeOffset>ten</RefHTimeOffset>"
                   "<RefTUseASCIIDate>true</RefTUseASCIIDate><RefHUseASCIIDate>0</RefHUseASCIIDate>"
                   "<RefTCSVChannelNumber>0</RefTCSVChannelNumber>"
                   "<RefTOVANChannel>300</RefTOVANChannel>"
                   "<SummaryPlotWhat>5</SummaryPlotWhat>"
                   "<SummaryMaxTracesPerGraph>0</SummaryMaxTracesPerGraph>"
                   "<SummaryPlotTrendLinePolynomalOrder>12</SummaryPlotTrendLinePolynomalOrder>"
                   "<SummaryTemperatureSpan>0</SummaryTemperatureSpan>"
                   "<SummaryUpperHumidityLimit>250</SummaryUpperHumidityLimit>"
                   "<SummaryUpperTemperaturePlot>NAN</SummaryUpperTemperaturePlot>"
                   "<CreateDate>1e300</CreateDate>"
                   "<SummaryStartDate>4.51005000000000E+0004</SummaryStartDate>"
                   "<SummaryStartTime>4.51007500000000E+0004</SummaryStartTime>"
                   "<PaperSize>letter</PaperSize><PaperOrientation>7</PaperOrientation>"
                   "<Description></Description>");
  // The unread notes below come in kProjectKeys order, CreateDate first, although it is near the
  // end of the text written.
  ASSERT_TRUE(LoadProject(Ctx, State, path)) << State.LastError;
  const TProjectOptions& o = Ctx.Options;
  // A Source of 9 is clamped to the highest source, rdsOVANChannel, and -1 to the lowest, rdsNone.
  EXPECT_EQ(o.TemperatureReference.Source, rdsOVANChannel);
  EXPECT_EQ(o.HumidityReference.Source, rdsNone);
  // "1,5" does not read as a number and falls back to 0; 1e6 does read and is clamped to 200.
  EXPECT_EQ(o.TemperatureReference.Constant, 0);
  EXPECT_EQ(o.HumidityReference.Constant, 200);
  // 5000 is clamped to 1440; "ten" does not read and gives 0.
  EXPECT_EQ(o.TemperatureReference.TimeOffset, 1440);
  EXPECT_EQ(o.HumidityReference.TimeOffset, 0);
  // "true" is not read as a flag; the default, 1, happens to equal it.
  EXPECT_TRUE(o.TemperatureReference.UseASCIIDate);
  EXPECT_FALSE(o.HumidityReference.UseASCIIDate);
  // Channel 0 is raised to 1 and 300 lowered to 255.
  EXPECT_EQ(o.TemperatureReference.CSVChannelNumber, 1);
  EXPECT_EQ(o.TemperatureReference.OVANChannel, 255);
  // SummaryPlotWhat 5 is past the last kind and clamped to rkTemperatureAndHumidity.
  EXPECT_EQ(o.ReportKind, rkTemperatureAndHumidity);
  // Traces 0 become 1, polynomial order 12 becomes 9, span 0 becomes 0.01 and humidity limit 250
  // becomes 100.
  EXPECT_EQ(o.SummaryMaxTracesPerGraph, 1);
  EXPECT_EQ(o.SummaryPlotTrendLinePolynomalOrder, 9);
  EXPECT_EQ(o.SummaryTemperatureSpan, 0.01);
  EXPECT_EQ(o.SummaryUpperHumidityLimit, 100);
  // "NAN" counts as unread and gives the default 10.
  EXPECT_EQ(o.SummaryUpperTemperaturePlot, 10);
  // 1e300 is not read as a date, so CreateDate takes Now.
  EXPECT_EQ(o.CreateDate, Now);
  EXPECT_EQ(o.SummaryStartDate, 45100);  // the whole day of the stored date-time
  // The start time keeps only the fraction of 45100.75, which is 0.75.
  EXPECT_NEAR(o.SummaryStartTime, 0.75, kDateTolerance);
  // The paper size matches without regard to case and is kept in the listed case; orientation 7
  // becomes 1.
  EXPECT_EQ(o.PaperSize, "Letter");
  EXPECT_EQ(o.PaperOrientation, 1);
  // An empty element gives an empty list, not one empty line.
  EXPECT_TRUE(o.Description.empty());
  // Every value that was there and did not convert is named, with the default used instead (an
  // "8,5" limit must not become 10.00 without a word); values clamped into range are not.
  EXPECT_EQ(o.UnreadValues,
            (std::vector<std::string>{
                "Project value CreateDate \"1e300\" could not be read; the default Fri 15 Mar 2024 14:30:00 was used",
                "Project value RefTConstant \"1,5\" could not be read; the default 0.00 was used",
                "Project value RefTUseASCIIDate \"true\" could not be read; the default 1 was used",
                "Project value RefHTimeOffset \"ten\" could not be read; the default 0 was used",
                "Project value SummaryUpperTemperaturePlot \"NAN\" could not be read; the default 10.00 was used"}));
  // Those keys are among the options taken with their defaults; clamped values are not.
  for (const char* key : {"CreateDate", "RefTConstant", "RefTUseASCIIDate", "RefHTimeOffset", "SummaryUpperTemperaturePlot"})
    EXPECT_NE(std::find(o.DefaultedKeys.begin(), o.DefaultedKeys.end(), key), o.DefaultedKeys.end()) << key;
  // Clamped or case-corrected values count as read, as does an empty Description, so none of these
  // keys is listed as defaulted.
  for (const char* key : {"RefTSource", "RefHConstant", "SummaryPlotWhat", "PaperSize", "Description"})
    EXPECT_EQ(std::find(o.DefaultedKeys.begin(), o.DefaultedKeys.end(), key), o.DefaultedKeys.end()) << key;
  // Saving writes the values used, so the notes end with it.
  ASSERT_TRUE(SaveProject(Ctx, State, path)) << State.LastError;
  // Saving clears the notes, and the reload finds only readable values, so none come back.
  EXPECT_TRUE(Ctx.Options.UnreadValues.empty());
  ASSERT_TRUE(LoadProject(Ctx, State, path)) << State.LastError;
  EXPECT_TRUE(Ctx.Options.UnreadValues.empty());
}

TEST_F(ProjectFile, AnUnknownPaperSizeGivesA4) {
  const std::string path = WriteProject("Paper.qvs", "<PaperSize>B5</PaperSize>");
  Ctx.Options.PaperSize = "A3";
  ASSERT_TRUE(LoadProject(Ctx, State, path));
  // B5 is not a known size; A4 replaces the A3 set beforehand, and the note names it.
  EXPECT_EQ(Ctx.Options.PaperSize, "A4");
  EXPECT_EQ(Ctx.Options.UnreadValues,
            std::vector<std::string>{"Project value PaperSize \"B5\" could not be read; the default A4 was used"});
}

// Saved in site/projects, loaded, then saved into archive/2024/03: relative paths must be worked
// out again from the new folder, not copied.
TEST_F(ProjectFile, AProjectSavedIntoAnotherFolderKeepsItsDataFilesReachable) {
  const std::string data = MakeFolder("site/data");
  const std::string first = MakeFolder("site/projects") + "Job.qvs";
  const std::string second = MakeFolder("archive/2024/03") + "Job copy.qvs";
  AddDataFile(data + "L1.kv", "one");
  Ctx.Options.TemperatureReference.ASCIIFile = data + "ref.txt";
  ASSERT_TRUE(SaveProject(Ctx, State, first));
  ASSERT_TRUE(LoadProject(Ctx, State, first));
  ASSERT_TRUE(SaveProject(Ctx, State, second));
  // Three levels up from archive/2024/03 reach the temporary root: ../../../site/data/ref.txt.
  EXPECT_EQ(ElementText(second, "RefTASCIIFile"), "../../../site/data/ref.txt");

  ASSERT_TRUE(LoadProject(Ctx, State, second)) << State.LastError;
  ASSERT_EQ(Ctx.DataFileList.Count(), 1);
  EXPECT_EQ(Ctx.DataFileList.Path(0), data + "L1.kv");
  EXPECT_EQ(Ctx.DataFileList.Entry(0).ID, "one");
  EXPECT_EQ(Ctx.Options.TemperatureReference.ASCIIFile, data + "ref.txt");
  // The new folder, with a trailing "/".
  EXPECT_EQ(State.ProjectFolder, Temp.Folder() + "archive/2024/03/");
}

// On this system "\" is an ordinary character of a file name and "C:" an ordinary folder name;
// a relative path would read them as a delimiter and a drive.
TEST_F(ProjectFile, NamesThatRelativePathsWouldMisreadStayReachable) {
  const std::string data = MakeFolder("data");
  // A file name that contains a backslash; read as a separator it would name run/1.kv.
  const std::string odd = data + "run\\1.kv";
  AddDataFile(odd, "odd");
  Ctx.Options.HumidityReference.CSVFile = data + "ref\\H.csv";
  const std::string path = MakeFolder("projects") + "Odd.qvs";
  const std::string driveLike = Temp.Folder() + "projects/C:/L5.kv";  // a folder named "C:"
  AddDataFile(driveLike);
  ASSERT_TRUE(SaveProject(Ctx, State, path));
  ASSERT_TRUE(LoadProject(Ctx, State, path));
  // Both entries are found again by their full paths.
  EXPECT_NE(Entry(odd), nullptr);
  EXPECT_NE(Entry(driveLike), nullptr);
  EXPECT_EQ(Ctx.Options.HumidityReference.CSVFile, data + "ref\\H.csv");
}

// As the Windows program wrote them: CR LF line ends, "\" in relative paths, a drive path.
TEST_F(ProjectFile, ProjectsWrittenOnWindowsLoadWithTheirRelativePaths) {
  const std::string folder = MakeFolder("win/projects");
  const std::string path =
      Temp.Write("win/projects/Job.qvs",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                 "<QVSProject>\r\n"
                 "  <Client>Acme</Client>\r\n"
                 "  <RefTASCIIFile>..\\Reference\\Probe 1.txt</RefTASCIIFile>\r\n"
                 "  <RefTLoggerFile>C:\\Loggers\\Ref.kv</RefTLoggerFile>\r\n"
                 "  <RefTConstant>2.50000000000000E+0001</RefTConstant>\r\n"
                 "  <KVDataFileIDList>\"\"\"Data\\Logger 1.kv\"\",\"\"Room 1\"\",1\",\"..\\Shared\\L2.kv,,0\","
                 "\"C:\\Loggers\\L3.kv,Freezer,1\",Data\\L4.kv</KVDataFileIDList>\r\n"
                 "</QVSProject>\r\n");
  // Relative paths resolve from win/projects/: ..\Reference\Probe 1.txt becomes
  // win/Reference/Probe 1.txt with "/" separators.
  ASSERT_TRUE(LoadProject(Ctx, State, path)) << State.LastError;
  EXPECT_EQ(Ctx.Options.TemperatureReference.ASCIIFile, Temp.Folder() + "win/Reference/Probe 1.txt");
  // A drive path is not resolved and stays as written.
  EXPECT_EQ(Ctx.Options.TemperatureReference.LoggerFile, "C:\\Loggers\\Ref.kv");
  EXPECT_EQ(Ctx.Options.TemperatureReference.Constant, 25);
  // The list holds one comma-separated field per file, each itself "path,ID,enabled" with doubled
  // quotes inside; four fields give four files.
  ASSERT_EQ(Ctx.DataFileList.Count(), 4);
  const TQVSDataSet* l1 = Entry(folder + "Data/Logger 1.kv");
  ASSERT_NE(l1, nullptr);
  EXPECT_EQ(l1->ID, "Room 1");
  EXPECT_TRUE(l1->Enabled);
  // From "..\Shared\L2.kv,,0": empty ID, disabled.
  const TQVSDataSet* l2 = Entry(Temp.Folder() + "win/Shared/L2.kv");
  ASSERT_NE(l2, nullptr);
  EXPECT_EQ(l2->ID, "");
  EXPECT_FALSE(l2->Enabled);
  const TQVSDataSet* l3 = Entry("C:\\Loggers\\L3.kv");
  ASSERT_NE(l3, nullptr);
  EXPECT_EQ(l3->ID, "Freezer");
  const TQVSDataSet* l4 = Entry(folder + "Data/L4.kv");  // only a path: enabled, no ID
  ASSERT_NE(l4, nullptr);
  EXPECT_TRUE(l4->Enabled);
  EXPECT_EQ(l4->ID, "");
}

TEST_F(ProjectFile, DataFilesListedTwiceLoadOnceAndMissingOrFolderPathsStay) {
  const std::string folder = MakeFolder("p");
  // A folder whose name ends in .kv.
  MakeFolder("p/a folder.kv");
  const std::string path = WriteProject("p/Dup.qvs",
                                        "<KVDataFileIDList>\"a.kv,first,1\",\"a.kv,second,0\",\"./a.kv,third,1\","
                                        "\"gone.kv,,1\",\"\"\"a folder.kv\"\",dir,1\"</KVDataFileIDList>");
  ASSERT_TRUE(LoadProject(Ctx, State, path)) << State.LastError;
  // a.kv listed three times, once as ./a.kv, loads once with the first entry's ID; gone.kv, which
  // does not exist, and the folder stay: 3 entries.
  ASSERT_EQ(Ctx.DataFileList.Count(), 3);
  ASSERT_NE(Entry(folder + "a.kv"), nullptr);
  EXPECT_EQ(Entry(folder + "a.kv")->ID, "first");
  EXPECT_NE(Entry(folder + "gone.kv"), nullptr);
  EXPECT_NE(Entry(folder + "a folder.kv"), nullptr);
}

TEST_F(ProjectFile, DescriptionLinesWithCommasAndBlanksReadBackAsOneLineEach) {
  Ctx.Options.Description = {"Validation of room 4, north wall", "Second line", "", "x"};
  Ctx.Options.ReportNotes = {""};
  const std::string path = Temp.File("Desc.qvs");
  ASSERT_TRUE(SaveProject(Ctx, State, path));
  // Fields with a comma or blank are quoted, the empty line is an empty field, and x is bare.
  EXPECT_EQ(ElementText(path, "Description"), "\"Validation of room 4, north wall\",\"Second line\",,x");
  // A single empty line is written as "" so it reads back as one empty line and not as none.
  EXPECT_EQ(ElementText(path, "ReportNotes"), "\"\"");
  ASSERT_TRUE(LoadProject(Ctx, State, path));
  EXPECT_EQ(Ctx.Options.Description,
            (std::vector<std::string>{"Validation of room 4, north wall", "Second line", "", "x"}));
  EXPECT_EQ(Ctx.Options.ReportNotes, std::vector<std::string>{""});
}

// The letter is kept (UTF-8), not dropped.
TEST_F(ProjectFile, AClientNameWithAnAccentedLetterKeepsTheLetter) {
  Ctx.Options.Client = "Laboratoire G\xC3\xA9rard";
  const std::string path = Temp.File("Accent.qvs");
  ASSERT_TRUE(SaveProject(Ctx, State, path));
  // The bytes are written as they are, not escaped.
  EXPECT_EQ(ElementText(path, "Client"), "Laboratoire G\xC3\xA9rard");
  Ctx.Options.Client.clear();
  ASSERT_TRUE(LoadProject(Ctx, State, path));
  EXPECT_EQ(Ctx.Options.Client, "Laboratoire G\xC3\xA9rard");
}

TEST_F(ProjectFile, SavingKeepsElementsTheProgramDoesNotRead) {
  // Elements the program does not read, one with an attribute and one with a child, next to a key
  // it does read.
  const std::string path = WriteProject("Future.qvs",
                                        "<Client>Old</Client><FutureOption mode=\"2\">keep me</FutureOption>"
                                        "<Nested><A>1</A></Nested>");
  ASSERT_TRUE(LoadProject(Ctx, State, path));
  Ctx.Options.Client = "New";
  ASSERT_TRUE(SaveProject(Ctx, State, path)) << State.LastError;
  const std::string text = ReadWholeFile(path);
  // The unknown element keeps its attribute and content after saving.
  EXPECT_NE(text.find("<FutureOption mode=\"2\">keep me</FutureOption>"), std::string::npos) << text;
  EXPECT_NE(text.find("<A>1</A>"), std::string::npos);
  EXPECT_EQ(ElementText(path, "Client"), "New");
  // Client stays first with the unknown elements right after it; A, inside Nested, is not a root
  // element and does not count.
  std::vector<std::string> keys = KeysInFile(path);
  EXPECT_EQ(keys[0], "Client");
  EXPECT_EQ(keys[1], "FutureOption");
  EXPECT_EQ(keys[2], "Nested");
  EXPECT_EQ(keys.size(), kProjectKeys.size() + 2);
}

TEST_F(ProjectFile, AHugeProjectLoads) {
  const std::string folder = MakeFolder("big");
  std::string list;
  // 5000 fields "logger_i.kv,,1", none of the files existing.
  for (int i = 0; i < 5000; ++i) list += (i ? "," : "") + std::string("\"logger_") + std::to_string(i) + ".kv,,1\"";
  const std::string path =
      WriteProject("big/Big.qvs", "<Client>" + std::string(1 << 20, 'c') + "</Client><KVDataFileIDList>" + list +
                                      "</KVDataFileIDList>");
  ASSERT_TRUE(LoadProject(Ctx, State, path)) << State.LastError;
  EXPECT_EQ(Ctx.Options.Client.size(), 1u << 20);
  EXPECT_EQ(Ctx.DataFileList.Count(), 5000);
  EXPECT_NE(Entry(folder + "logger_4999.kv"), nullptr);
}

// --- bad project files ----------------------------------------------------------------------------

TEST_F(ProjectFile, AFileThatDoesNotLoadLeavesNoCurrentProjectAndIsNeverOverwritten) {
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Reason;
  } cases[] = {
      {"not xml", "Client=Acme\r\nSite=Lab\r\n", "No document element found"},
      {"empty", "", "File is empty"},
      {"truncated", "<?xml version=\"1.0\"?>\n<QVSProject>\n  <Client>Acme</Client>\n  <Site>La", "line 4"},
      {"binary", std::string("\x00\x01\x02\xFF\xFE\x00", 6), ""},
  };
  // Each case has the bytes of a bad file and a fragment its message must contain; the binary
  // case's fragment is empty, which every message contains.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A project is open with data files and unsaved changes.
    const std::string good = Temp.File("Good.qvs");
    AddDataFile(Temp.File("x.kv"));
    ASSERT_TRUE(SaveProject(Ctx, State, good));
    ASSERT_TRUE(LoadProject(Ctx, State, good));
    Ctx.Options.Client = "Edited";

    const std::string bad = Temp.Write(std::string(c.Name) + ".qvs", c.Bytes);
    EXPECT_FALSE(LoadProject(Ctx, State, bad));
    // rfind with position 0 returning 0 means the message begins with the prefix.
    EXPECT_EQ(State.LastError.rfind("Exception (LoadXMLConfig (" + bad + "): ", 0), 0u) << State.LastError;
    EXPECT_NE(State.LastError.find(c.Reason), std::string::npos) << State.LastError;
    // A failed load leaves no project open and new-project values, not the previous project's.
    EXPECT_FALSE(State.HasProject());
    EXPECT_EQ(Ctx.Options.Client, "Client");  // the new-project values
    EXPECT_EQ(Ctx.DataFileList.Count(), 0);
    EXPECT_FALSE(State.Modified);

    // Nothing that follows writes over the file.
    EXPECT_EQ(QuerySaveProject(Ctx, State), mrNone);
    EXPECT_TRUE(CloseProject(Ctx, State));
    EXPECT_TRUE(NewProject(Ctx, State));
    EXPECT_EQ(ReadWholeFile(bad), c.Bytes);
    // No message box was shown during any of it.
    EXPECT_TRUE(Console.Boxes.empty());
    State = TProjectState{};  // the next case starts afresh
    Console.Boxes.clear();
  }
}

// Another XML file (the settings file, above all) is not a project: it is neither loaded as one nor
// overwritten by a project's save.
TEST_F(ProjectFile, AFileWithAnotherRootElementIsNotAProject) {
  const std::string text = "<QVSConfiguration><Client>Acme</Client><Company>X</Company></QVSConfiguration>";
  const std::string path = Temp.Write("Other.qvs", text);
  // Its root element is QVSConfiguration, not QVSProject.
  EXPECT_FALSE(LoadProject(Ctx, State, path));
  EXPECT_EQ(State.LastError,
            path + " is not a QVS project file (its root element is \"QVSConfiguration\", not \"QVSProject\")");
  EXPECT_FALSE(State.HasProject());
  EXPECT_EQ(Ctx.Options.Client, "Client");
  // Saving onto it is refused too; find returning path.size() means the message starts with the
  // path.
  EXPECT_FALSE(SaveProject(Ctx, State, path));
  EXPECT_EQ(State.LastError.find(" is not a QVS project file"), path.size());
  EXPECT_EQ(test::ReadWholeFile(path), text);
}

// "link/.." leaves the folder the link points to, as the system does when it opens the path: the
// project loaded is the one the system opens, and its data file entries name the files the system
// opens for them (text normalisation would take the decoys beside the links).
TEST_F(ProjectFile, PathsThroughALinkAndUpAreTheFilesTheSystemOpens) {
  MakeFolder("real/sub");
  MakeFolder("real/loggers");
  // link points to real/sub, and real/sub/lg to real/loggers; the top-level P.qvs is a decoy a
  // textual "link/.." would reach.
  Temp.Link("link", Temp.File("real/sub"));
  Temp.Link("real/sub/lg", Temp.File("real/loggers"));
  Temp.Write("P.qvs", "<QVSProject><Client>decoy</Client></QVSProject>");
  Temp.Write("real/P.qvs",
             "<QVSProject><Client>real</Client><KVDataFileIDList>sub/lg/../x.kv</KVDataFileIDList></QVSProject>");
  // The system resolves link/.. to real, so real/P.qvs is loaded and becomes the current project.
  ASSERT_TRUE(LoadProject(Ctx, State, Temp.File("link/../P.qvs"))) << State.LastError;
  EXPECT_EQ(Ctx.Options.Client, "real");
  EXPECT_EQ(State.CurrentProject, Temp.File("real/P.qvs"));
  ASSERT_EQ(Ctx.DataFileList.Count(), 1);
  // sub/lg/../x.kv from real/: sub/lg is real/loggers, whose parent is real, so the entry is
  // real/x.kv.
  EXPECT_EQ(Ctx.DataFileList.Path(0), Temp.File("real/x.kv"));  // not real/sub/x.kv
  // link/.. is real, sub is real/sub, lg is real/loggers, and its parent is real/.
  EXPECT_EQ(ExpandFileName(Temp.File("link/../sub/./lg/..")), Temp.File("real/"));
  // missing does not exist, so ".." removes it as text.
  EXPECT_EQ(ExpandFileName(Temp.File("missing/../P.qvs")), Temp.File("P.qvs"));  // nothing to resolve
}

TEST_F(ProjectFile, LoadingAMissingFileOrAFolderFails) {
  EXPECT_FALSE(LoadProject(Ctx, State, Temp.File("none.qvs")));
  EXPECT_EQ(State.LastError, "Project file not found: " + Temp.File("none.qvs"));
  EXPECT_FALSE(State.HasProject());
  // A folder named like a project file.
  MakeFolder("dir.qvs");
  EXPECT_FALSE(LoadProject(Ctx, State, Temp.File("dir.qvs")));
  EXPECT_NE(State.LastError.find("It is a folder, not a file"), std::string::npos) << State.LastError;
  // The failed loads created no file.
  EXPECT_FALSE(std::filesystem::exists(Temp.File("none.qvs")));
}

TEST_F(ProjectFile, SavingOverAFileThatCannotBeReadFailsAndKeepsIt) {
  // A cut-off project file at the save target.
  const std::string path = Temp.Write("Damaged.qvs", "<QVSProject><Client>Acme</Cli");
  // Saving reads the existing file first, as kept unknown elements show, so an unreadable one
  // makes the save fail and its bytes stay as they were.
  EXPECT_FALSE(SaveProject(Ctx, State, path));
  EXPECT_NE(State.LastError.find("Exception (LoadXMLConfig (" + path + "): "), std::string::npos);
  EXPECT_EQ(ReadWholeFile(path), "<QVSProject><Client>Acme</Cli");
}

TEST_F(ProjectFile, SavingIntoAFolderThatCannotBeWrittenKeepsTheOldFile) {
  // "file" is a regular file, so file/Job.qvs cannot be created: the save fails with "Not a
  // directory" and "file" stays empty.
  Temp.Write("file", "");
  const std::string path = Temp.File("file/Job.qvs");
  EXPECT_FALSE(SaveProject(Ctx, State, path));
  EXPECT_EQ(State.LastError, "Exception (SaveXMLConfig (" + path + "): Not a directory");
  EXPECT_EQ(ReadWholeFile(Temp.File("file")), "");
}

}  // namespace
}  // namespace qvs
