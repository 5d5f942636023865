// The reference sources: selection per quantity, descriptions, constant, log and logger-file
// sources, corrections and summaries.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "FakeServices.h"
#include "ReferenceTestSupport.h"
#include "Sha256sum.h"
#include "core/DataFileList.h"
#include "core/DateTime.h"
#include "core/Format.h"
#include "reference/ReferenceSimulator.h"
#include "reference/ReferenceSources.h"

namespace qvs {
namespace {

// The fixture points the context's services at a fake, so logger files resolve through
// Services.Files and never through a real loader. It also gives short names to each quantity's
// reference options and result record.
class ReferenceSources : public test::TReferenceTest {
 protected:
  const TDateTime Noon = EncodeDateTime(2024, 5, 12, 12, 0, 0);
  // Maps a path to the logger data that a load of that path returns. A path that is missing from
  // the map fails with "file not in the fake", as the broken.kv case shows.
  test::TFakeRunServices Services;

  // Every logger-file case depends on this link. Setting Ctx.Services to nullptr instead gives the
  // "no data file loader is available" error.
  ReferenceSources() { Ctx.Services = &Services; }

  TReferenceOptions& T() { return Ctx.Options.TemperatureReference; }
  TReferenceOptions& H() { return Ctx.Options.HumidityReference; }
  TReferenceRecord& TRef() { return Ctx.Results.Temperature.Reference; }
  TReferenceRecord& HRef() { return Ctx.Results.Humidity.Reference; }
  // The constant source reads these extents: it starts at EarliestStart, runs to LatestEnd and
  // steps by ShortestPeriod.
  void SetExtents(TQuantityResults& q, TDateTime start, TDateTime end, double period) {
    q.Extents.EarliestStart = start;
    q.Extents.LatestEnd = end;
    q.Extents.ShortestPeriod = period;
  }
  void ExpectDescriptions(const TReferenceRecord& r, const std::string& shortText, const std::string& longText) {
    EXPECT_EQ(r.ReferenceShortText, shortText);
    EXPECT_EQ(r.ReferenceLongText, longText);
  }
};

// The None and OVAN kinds only rewrite the descriptions. A series left by an earlier run keeps its
// one sample.
TEST_F(ReferenceSources, NoneAndOVANLeaveTheSeriesOfAnEarlierRun) {
  TRef().Series.Add(1.5);
  TRef().ReferenceShortText = "old";
  T().Source = rdsNone;
  ReadTemperatureReference(Ctx);
  ExpectDescriptions(TRef(), "None", "None");
  EXPECT_EQ(TRef().Series.Count(), 1);

  T().Source = rdsOVANChannel;
  ReadTemperatureReference(Ctx);
  ExpectDescriptions(TRef(), "", "");
  EXPECT_EQ(TRef().Series.Count(), 1);

  T().Source = 42;  // a stored value outside the kinds shows as None
  ReadTemperatureReference(Ctx);
  ExpectDescriptions(TRef(), "None", "None");
  EXPECT_TRUE(Errors().empty());
}

// Noon to 13:00 in 10-minute steps is 6 steps. Counting both ends, that is 7 samples, each holding
// the constant.
TEST_F(ReferenceSources, AConstantCoversTheLoggersAtTheShortestPeriod) {
  T().Source = rdsConstant;
  T().Constant = 20.5;
  SetExtents(Ctx.Results.Temperature, Noon, Noon + kOneHour, 10 * kOneMinute);
  ReadTemperatureReference(Ctx);
  ExpectDescriptions(TRef(), "20.500", "Constant value of 20.500");
  const TSampleRecord& s = TRef().Series;
  ASSERT_EQ(s.Count(), 7);
  EXPECT_EQ(s.StartTime, Noon);
  EXPECT_EQ(s.SamplePeriod, 10 * kOneMinute);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(s[i], 20.5);
  EXPECT_EQ(Console.Output,
            (std::vector<std::string>{"Constant temperature reference source generated", "    Samples:      7",
                                      "    Value  : 20.500", "    From   : Sun 12 May 2024 12:00:00",
                                      "    To     : Sun 12 May 2024 13:00:00", "    Period : 10 minutes"}));
}

// Each run spans exactly 1000 periods, so it must give 1001 samples. The count must not drop the
// end when period times steps rounds just past the end.
TEST_F(ReferenceSources, AConstantNeverLosesTheSampleOnTheEnd) {
  // Periods that are not exact in binary still reach an end that lies on a step.
  for (const double seconds : {1.0, 7.0, 10.0, 60.0, 90.0, 300.0}) {
    TSampleRecord s;
    const double period = seconds * kOneSecond;
    ASSERT_TRUE(GenerateConstantReference(Ctx, "temperature", s, 1, Noon, Noon + 1000 * period, period));
    EXPECT_EQ(s.Count(), 1001) << seconds;
  }
}

// When start equals end, the one sample sits on both. An end one minute before the start gives no
// samples.
TEST_F(ReferenceSources, AConstantOverAnEmptyOrPointIntervalHasNoneOrOneSample) {
  TSampleRecord s;
  ASSERT_TRUE(GenerateConstantReference(Ctx, "humidity", s, 50, Noon, Noon, kOneMinute));
  EXPECT_EQ(s.Count(), 1);
  Console.Output.clear();
  Ctx.Halted = false;
  // The count here is 0. The reported last time is start plus (0 - 1) periods, which is 11:59:00.
  ASSERT_TRUE(GenerateConstantReference(Ctx, "humidity", s, 50, Noon, Noon - kOneMinute, kOneMinute));
  EXPECT_EQ(s.Count(), 0);
  EXPECT_EQ(Console.Output[0], "Constant humidity reference source generated");
  EXPECT_EQ(Console.Output[1], "    Samples:      0");
  // The time of the last sample of an empty series lies before the first.
  EXPECT_EQ(Console.Output[4], "    To     : Sun 12 May 2024 11:59:00");
}

// A period of zero, a negative period and NaN would never advance. Each one is refused with an
// error, halts the run and leaves the series empty.
TEST_F(ReferenceSources, AConstantRefusesAPeriodThatCannotAdvance) {
  for (const double period : {0.0, -kOneMinute, std::nan("")}) {
    Console.Output.clear();
    Ctx.Halted = false;
    TSampleRecord s;
    EXPECT_FALSE(GenerateConstantReference(Ctx, "temperature", s, 1, Noon, Noon + 1, period));
    EXPECT_EQ(OnlyError().rfind("Constant temperature reference not generated: the sample period", 0), 0u);
    EXPECT_EQ(s.Count(), 0);
    EXPECT_TRUE(Ctx.Halted);
    Ctx.Halted = false;
  }
  // Through the selection the descriptions stay empty.
  T().Source = rdsConstant;
  // A shortest period of 0 reaches the same refusal through ReadTemperatureReference.
  SetExtents(Ctx.Results.Temperature, Noon, Noon + 1, 0);
  ReadTemperatureReference(Ctx);
  ExpectDescriptions(TRef(), "", "");
  EXPECT_TRUE(Ctx.Halted);
}

TEST_F(ReferenceSources, AConstantRefusesMoreSamplesThanMemoryShouldHold) {
  TSampleRecord s;
  // A span of 3650 in one-second steps would need more samples than the generator's limit of
  // 100000000.
  EXPECT_FALSE(GenerateConstantReference(Ctx, "temperature", s, 1, Noon, Noon + 3650, kOneSecond));
  EXPECT_NE(OnlyError().find("needs more than 100000000 samples"), std::string::npos);
}

// A log held in memory; FindLineByTime finds the last line before the time exactly.
class TFakeSampleLog : public TReferenceSampleLog {
 public:
  int LineCount() override { return static_cast<int>(Lines.size()); }
  // Returns the 1-based number of the last line whose leading time is strictly before t. It
  // returns 1 when no line is, so a read always has a first line to start from.
  int FindLineByTime(TDateTime t) override {
    int found = 1;
    for (int i = 0; i < LineCount(); ++i)
      if (std::stod(Lines[static_cast<std::size_t>(i)].substr(0, 15)) < t) found = i + 1;
    return found;
  }
  // Line numbers are 1-based. An out-of-range number gives an error text rather than throwing.
  std::string GetLine(int n) override {
    if (n < 1 || n > LineCount()) return Format("Invalid log file index (%d)", {n});
    return Lines[static_cast<std::size_t>(n) - 1];
  }
  // "%15.9f" makes the time exactly 15 characters wide. That is why FindLineByTime can parse
  // substr(0, 15). The kind character ('R' for a reading, 'I' for information) follows it, then
  // the text.
  void Add(TDateTime t, char kind, const std::string& text) { Lines.push_back(Format("%15.9f", {t}) + kind + text); }
  std::vector<std::string> Lines;
};

// Reading i lies at Noon + (30i - 285) s. Start minus a minute is Noon - 60 s, and the last
// reading before it is i = 7, at -75 s. End plus a minute is Noon + 1500 s, and the last reading
// before it is i = 59, at 1485 s. That gives readings 7 to 59, 53 in all. The 'I' line is not a
// reading and is not counted.
TEST_F(ReferenceSources, TheRecordedLogGivesItsReadingsAroundTheInterval) {
  // Readings every 30 s, 15 s off the minute, valued by their number; an information line between.
  TFakeSampleLog log;
  for (int i = 0; i <= 70; ++i) {
    log.Add(Noon + ((i - 10) * 30 + 15) * kOneSecond, 'R', Format("%1.3f;Reference ID,HART 1", {i}));
    if (i == 13) log.Add(Noon + 100 * kOneSecond, 'I', "Reference found : ID = \"HART 1\"");
  }
  T().Source = rdsReferenceLog;
  SetExtents(Ctx.Results.Temperature, Noon, Noon + 24 * kOneMinute, kOneMinute);
  ReadTemperatureReference(Ctx, &log);
  EXPECT_TRUE(Errors().empty()) << OutputText();
  ExpectDescriptions(TRef(), "Log", "QVS reference log file");
  // From the last reading before start - 1 minute up to the last one before end + 1 minute.
  const TSampleRecord& s = TRef().Series;
  ASSERT_EQ(s.Count(), 53);
  EXPECT_EQ(s[0], 7.0);
  EXPECT_EQ(s[52], 59.0);
  EXPECT_NEAR(s.StartTime, Noon - 75 * kOneSecond, 1e-8);
  // The expected period spreads the 1560 s span from -75 s to 1485 s, plus one millisecond, over
  // the 52 gaps between 53 readings.
  EXPECT_NEAR(s.SamplePeriod, (1560 * kOneSecond + kOneMillisecond) / 52, 1e-10);
  EXPECT_TRUE(Console.HasOutput("Reading temperature reference data from log"));
}

TEST_F(ReferenceSources, TheRecordedLogNeedsTwoReadingsAndReadsOtherTextAsZero) {
  TFakeSampleLog log;
  log.Add(Noon, 'R', "21.000;Reference ID,HART 1");
  TSampleRecord s;
  // A single reading cannot define a period. The failure is reported under help context 1323.
  EXPECT_FALSE(ReadReferenceFromLog(Ctx, &log, Noon, Noon + kOneHour, s));
  EXPECT_EQ(OnlyError(), "No reference samples for test interval found in log");
  EXPECT_EQ(LastHelpContext(), 1323);

  log.Add(Noon + kOneMinute, 'R', "garbled;Reference ID,HART 1");
  log.Add(Noon + 2 * kOneMinute, 'R', "22.000;Reference ID,HART 1");
  Ctx.Halted = false;
  // The interval runs to Noon + 1 h, but the log ends at Noon + 2 min. All three readings are
  // still taken, and the text "garbled" becomes 0.
  ASSERT_TRUE(ReadReferenceFromLog(Ctx, &log, Noon, Noon + kOneHour, s));
  // The log's last line is read too: a recording that stopped inside the interval keeps its last reading.
  EXPECT_EQ(s.Values, (std::vector<float>{21.0f, 0.0f, 22.0f}));
}

TEST_F(ReferenceSources, WithoutALogTheRecordedKindIsAClearError) {
  T().Source = rdsReferenceLog;
  // No log is passed, so the temperature log kind cannot be read. It halts.
  ReadTemperatureReference(Ctx);
  EXPECT_EQ(OnlyError(), "The QVS reference log is not available");
  EXPECT_TRUE(Ctx.Halted);
  // Humidity is never logged: the series is emptied and the run goes on.
  Ctx.Halted = false;
  Console.Output.clear();
  Ctx.Halted = false;
  H().Source = rdsReferenceLog;
  HRef().Series.Add(3);
  // With the log kind, humidity is not an error. Any earlier series is cleared, and the
  // descriptions still say Log.
  ReadHumidityReference(Ctx);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(HRef().Series.Count(), 0);
  ExpectDescriptions(HRef(), "Log", "QVS reference log file");
}

// The mean source copies the values, start and period of the quantity's MeanSeries. Its long text
// names the quantity.
TEST_F(ReferenceSources, TheMeanCopiesTheMeanSeries) {
  TSampleRecord& mean = Ctx.Results.Humidity.MeanSeries.Series;
  mean.StartTime = Noon;
  mean.SamplePeriod = kOneMinute;
  mean.Add(40.25);
  mean.Add(41.5);
  H().Source = rdsMean;
  ReadHumidityReference(Ctx);
  ExpectDescriptions(HRef(), "Mean", "Mean of humidity records");
  EXPECT_EQ(HRef().Series.Values, mean.Values);
  EXPECT_EQ(HRef().Series.StartTime, Noon);
  EXPECT_EQ(HRef().Series.SamplePeriod, kOneMinute);
  T().Source = rdsMean;
  ReadTemperatureReference(Ctx);
  ExpectDescriptions(TRef(), "Mean", "Mean of temperature records");
}

TEST_F(ReferenceSources, ALoggerFileGivesTheSamplesOfItsQuantity) {
  // Writing the file makes the path exist on disk. The samples come from the logger data the fake
  // services hold for that path.
  const std::string path = Folder.Write("ref.kv", "stand-in");
  // The expectations below show how these arguments appear. Serial 123 shows as "S123", the start
  // is Noon, 30 gives a 30-second period, and the two lists are the temperature and humidity
  // samples.
  Services.Files[path] = test::MakeLogger(123, Noon, 30, {20.5, 20.75, 21.0}, {45, 46, 47});
  T().Source = rdsLogger;
  T().LoggerFile = path;
  ReadTemperatureReference(Ctx);
  EXPECT_TRUE(Errors().empty()) << OutputText();
  ExpectDescriptions(TRef(), "S123", "Logger S123");
  EXPECT_EQ(TRef().Series.Values, (std::vector<float>{20.5f, 20.75f, 21.0f}));
  EXPECT_EQ(TRef().Series.StartTime, Noon);
  EXPECT_NEAR(TRef().Series.SamplePeriod, 30 * kOneSecond, 1e-15);
  EXPECT_TRUE(Console.HasOutput("Reading temperature reference data from KV file " + path));

  // The same file gives the humidity list when it is read for humidity.
  H().Source = rdsLogger;
  H().LoggerFile = path;
  ReadHumidityReference(Ctx);
  EXPECT_EQ(HRef().Series.Values, (std::vector<float>{45, 46, 47}));
}

TEST_F(ReferenceSources, ALoggerFileWithoutTheQuantityLeavesAnEmptySeriesWithItsTimes) {
  const std::string path = Folder.Write("humid.kv", "stand-in");
  // This logger has humidity samples but no temperature samples.
  Services.Files[path] = test::MakeLogger(7, Noon, 60, {}, {45, 46});
  T().Source = rdsLogger;
  T().LoggerFile = path;
  ReadTemperatureReference(Ctx);
  // The series stays empty but keeps the file's start and period. The descriptions still name the
  // logger.
  EXPECT_EQ(OnlyError(), "No temperature samples for use as reference in file " + path);
  EXPECT_EQ(LastHelpContext(), 1324);
  EXPECT_EQ(TRef().Series.Count(), 0);
  EXPECT_EQ(TRef().Series.StartTime, Noon);
  EXPECT_NEAR(TRef().Series.SamplePeriod, kOneMinute, 1e-15);
  ExpectDescriptions(TRef(), "S7", "Logger S7");

  Services.Files[path] = test::MakeLogger(7, Noon, 60, {20}, {});
  TSampleRecord s;
  std::string serial;
  Ctx.Halted = false;
  // Called directly, a missing humidity series reports help context 1322, not the 1324 seen for
  // temperature through the selection.
  EXPECT_FALSE(ReadReferenceFromLoggerFile(Ctx, "humidity", false, path, s, serial));
  EXPECT_EQ(Errors().back(), "No humidity samples for use as reference in file " + path);
  EXPECT_EQ(LastHelpContext(), 1322);
}

TEST_F(ReferenceSources, ALoggerFileThatIsMissingOrDoesNotLoadIsReported) {
  T().Source = rdsLogger;
  T().LoggerFile = Folder.File("missing.kv");
  // A path that does not exist is reported with help context 1328. The long text keeps its "Logger
  // " prefix with an empty serial.
  ReadTemperatureReference(Ctx);
  EXPECT_EQ(OnlyError(), "Reference logger datafile not found: " + Folder.File("missing.kv"));
  EXPECT_EQ(LastHelpContext(), 1328);
  ExpectDescriptions(TRef(), "", "Logger ");

  Console.Output.clear();

  Ctx.Halted = false;
  T().LoggerFile = Folder.Write("broken.kv", "x");
  ReadTemperatureReference(Ctx);
  // A file that exists but fails to load is named by its file name only. The loader's reason
  // follows after a carriage return, under help context 1350.
  EXPECT_EQ(OnlyError(), "Error reading reference logger file broken.kv\rfile not in the fake");
  EXPECT_EQ(LastHelpContext(), 1350);

  Console.Output.clear();

  Ctx.Halted = false;
  Ctx.Services = nullptr;
  ReadTemperatureReference(Ctx);
  EXPECT_EQ(OnlyError(), "Error reading reference logger file broken.kv\rno data file loader is available");
}

TEST_F(ReferenceSources, AnASCIIFileIsReadFromTheChosenDate) {
  const std::string path = Folder.File("ref.txt");
  // The simulated file starts at 08:00 on 1 January 2000 and has five one-minute readings.
  WriteSimulatedASCIIFile(path, TASCIIInstrument{}, ConstantReading(19.5), EncodeDateTime(2000, 1, 1, 8, 0, 0),
                          kOneMinute, 5);
  T().Source = rdsASCII;
  T().ASCIIFile = path;
  T().UseASCIIDate = false;
  T().UseThisDate = EncodeDateTime(2024, 5, 12, 17, 45, 0);  // only the day counts
  // With UseASCIIDate off, the day comes from UseThisDate and the time of day comes from the file.
  // That gives 12 May 2024 at 08:00.
  ReadTemperatureReference(Ctx);
  EXPECT_TRUE(Errors().empty()) << OutputText();
  ExpectDescriptions(TRef(), "ASCII", "ASCII file ref.txt");
  EXPECT_NEAR(TRef().Series.StartTime, EncodeDateTime(2024, 5, 12, 8, 0, 0), 1e-9);
  EXPECT_EQ(Console.Output[0], "Reading temperature reference data from ASCII file " + path);

  // The file's own date: its last-write day in local time (the tests run in UTC).
  const auto when = static_cast<time_t>(DateTimeToUnix(EncodeDateTime(2023, 3, 4, 22, 0, 0)));
  // utimensat takes two times, access then modification. Both are set to 22:00 on 4 March 2023.
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  T().UseASCIIDate = true;
  ReadTemperatureReference(Ctx);
  // The run is in UTC, so the last-write day is 4 March. Combined with the file's 08:00, that is
  // the start.
  EXPECT_NEAR(TRef().Series.StartTime, EncodeDateTime(2023, 3, 4, 8, 0, 0), 1e-9);
}

TEST_F(ReferenceSources, EachQuantityReadsASCIIFilesWithItsOwnPanelAndCoefficients) {
  // The first line is not a "t:" reading. Only the humidity panel's IgnoreMalformedLines lets the
  // read pass it. The temperature panel, set to false, would reject it the way bad.txt is rejected
  // below.
  const std::string path = Folder.Write("rh.txt", "Humidity probe\nt:50C 10:00:00\n");
  H().Source = rdsASCII;
  H().ASCIIFile = path;
  H().UseASCIIDate = false;
  H().IgnoreMalformedLines = true;
  H().ApplyCorrection = true;
  T().IgnoreMalformedLines = false;
  // Only HRef_A applies, adding 1.5 to 50 to give 51.5. TRef_A = 100 would show up if the
  // temperature coefficients were used.
  Ctx.Settings.HRef_A = 1.5f;
  Ctx.Settings.TRef_A = 100;
  ReadHumidityReference(Ctx);
  EXPECT_TRUE(Errors().empty()) << OutputText();
  EXPECT_EQ(HRef().Series.Values, (std::vector<float>{51.5f}));
  EXPECT_TRUE(Console.HasOutput("Reading humidity reference data from ASCII file " + path));
}

TEST_F(ReferenceSources, AMissingOrFailedASCIIFileLeavesTheDescriptionsEmpty) {
  T().Source = rdsASCII;
  T().ASCIIFile = Folder.File("none.txt");
  ReadTemperatureReference(Ctx);
  EXPECT_EQ(OnlyError(), "ASCII temperature reference file not found: " + Folder.File("none.txt"));
  EXPECT_EQ(LastHelpContext(), 1328);
  ExpectDescriptions(TRef(), "", "");

  Console.Output.clear();

  Ctx.Halted = false;
  // An empty path is reported as no file chosen, not as a missing file.
  T().ASCIIFile = "";
  ReadTemperatureReference(Ctx);
  EXPECT_EQ(OnlyError(), "No ASCII temperature reference file chosen");

  Console.Output.clear();

  Ctx.Halted = false;
  T().ASCIIFile = Folder.Write("bad.txt", "x:1C 10:00:00\n");
  ReadTemperatureReference(Ctx);
  EXPECT_EQ(OnlyError(), "Format error: \"t\" expected at line 1 (encountered \"x\")");
  ExpectDescriptions(TRef(), "", "");
}

TEST_F(ReferenceSources, ACSVColumnIsChosenByIDOrByNumber) {
  const std::string path = Folder.File("probes.csv");
  const TDateTime start = EncodeDateTime(2024, 5, 12, 9, 0, 0);
  // Probe 1 always reads 1 and Probe 2 always reads 2. So the values show which column was taken.
  WriteSimulatedCSVFile(path, TCSVInstrument{}, {{"Probe 1", ConstantReading(1)}, {"Probe 2", ConstantReading(2)}},
                        start, kOneMinute, 10);
  // Blanks around the path and the ID are ignored for both quantities.
  for (const bool temperature : {true, false}) {
    SCOPED_TRACE(temperature ? "temperature" : "humidity");
    TReferenceOptions& o = temperature ? T() : H();
    TReferenceRecord& r = temperature ? TRef() : HRef();
    o.Source = rdsCSV;
    o.CSVFile = " " + path + "  ";
    o.CSVUseChannelNumber = false;
    // The ID differs in case and has surrounding blanks. The match still finds column 2, and the
    // descriptions use the file's own spelling "Probe 2".
    o.CSVChannelID = "  probe 2 ";
    temperature ? ReadTemperatureReference(Ctx) : ReadHumidityReference(Ctx);
    EXPECT_TRUE(Errors().empty()) << OutputText();
    ExpectDescriptions(r, "ID \"Probe 2\"", "ID \"Probe 2\" from file probes.csv");
    EXPECT_EQ(r.MatchedCSVColumn, 2);
    EXPECT_EQ(r.Series.Values, std::vector<float>(10, 2.0f));
    EXPECT_TRUE(Console.HasOutput(std::string("Reading ") + (temperature ? "temperature" : "humidity") +
                                  " reference data from CSV file " + path));
  }

  TCSVInstrument headerless;
  headerless.HeaderRow = false;
  WriteSimulatedCSVFile(Folder.File("raw.csv"), headerless, {{"", ConstantReading(1)}, {"", ConstantReading(2)}}, start,
                        kOneMinute, 10);
  // The source is still rdsCSV from the loop's temperature pass. Only the file and the channel
  // choice change.
  T().CSVFile = Folder.File("raw.csv");
  T().CSVUseChannelNumber = true;
  T().CSVChannelNumber = 1;
  ReadTemperatureReference(Ctx);
  ExpectDescriptions(TRef(), "Col. 1", "Column 1 from file raw.csv");
  // Choosing by number records no channel ID.
  EXPECT_EQ(TRef().MatchedCSVChannelID, "");
}

TEST_F(ReferenceSources, AMissingOrFailedCSVFileLeavesTheDescriptionsEmpty) {
  H().Source = rdsCSV;
  H().CSVFile = Folder.File("none.csv");
  ReadHumidityReference(Ctx);
  EXPECT_EQ(OnlyError(), "CSV humidity reference file not found: " + Folder.File("none.csv"));
  EXPECT_EQ(LastHelpContext(), 1328);
  ExpectDescriptions(HRef(), "", "");

  // A folder or a named pipe is not "not found": the message says what the path is.
  Console.Output.clear();
  Ctx.Halted = false;
  // A path that exists but is a folder gets its own message instead of "not found".
  H().CSVFile = Folder.Folder();
  ReadHumidityReference(Ctx);
  EXPECT_EQ(OnlyError(), "CSV humidity reference file " + Folder.Folder() + ": It is a folder, not a file");
  Console.Output.clear();
  Ctx.Halted = false;
  const test::TBlockingWatchdog watchdog;
  // A named pipe is named as such, and the read is refused.
  H().CSVFile = Folder.MakeFifo("pipe.csv");
  ReadHumidityReference(Ctx);
  EXPECT_EQ(OnlyError(), "CSV humidity reference file " + H().CSVFile + ": It is a named pipe, not a regular file");

  Console.Output.clear();

  Ctx.Halted = false;
  // A value of "x" fails the read. The descriptions are left empty, as for a missing file.
  H().CSVFile = Folder.Write("bad.csv", "Time,A\n12/05/24 09:00:00,x\n");
  ReadHumidityReference(Ctx);
  EXPECT_EQ(OnlyError(), "Format error in sample value");
  ExpectDescriptions(HRef(), "", "");
}

TEST_F(ReferenceSources, EachReferenceFileReadIsNamedWithItsSizeAndSHA256) {
  // An ASCII file of several read chunks for temperature, a CSV file for humidity.
  const std::string ascii = Folder.File("ref.txt"), csv = Folder.File("probes.csv");
  WriteSimulatedASCIIFile(ascii, TASCIIInstrument{}, ConstantReading(19.5), EncodeDateTime(2024, 5, 12, 8, 0, 0),
                          kOneMinute, 12000);
  WriteSimulatedCSVFile(csv, TCSVInstrument{}, {{"Probe 1", ConstantReading(40)}}, Noon, kOneMinute, 10);
  // 3 << 16 is 196608 bytes. The larger ASCII file is hashed across more than one read.
  ASSERT_GT(std::filesystem::file_size(ascii), 3u << 16);
  T().Source = rdsASCII;
  T().ASCIIFile = ascii;
  H().Source = rdsCSV;
  H().CSVFile = csv;
  H().CSVUseChannelNumber = true;
  H().CSVChannelNumber = 1;
  ReadTemperatureReference(Ctx);
  ReadHumidityReference(Ctx);
  ASSERT_TRUE(Errors().empty()) << OutputText();
  for (const auto& [source, path] : {std::pair{&TRef().Source, ascii}, std::pair{&HRef().Source, csv}}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(source->Path, path);
    EXPECT_EQ(source->Bytes, std::filesystem::file_size(path));
    // The recorded hash must match a SHA-256 computed separately over the same file.
    EXPECT_EQ(source->SHA256, test::Sha256sum(path));
    EXPECT_EQ(source->Integrity, "");  // text files carry no check
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Modified is the file's mtime converted to local time, matched to within a second.
    EXPECT_NEAR(source->Modified, UniversalToLocal(UnixToDateTime(static_cast<double>(st.st_mtime))), kOneSecond);
  }

  // A logger file gives what its reader recorded, its integrity check among it.
  const std::string kv = Folder.Write("ref.kv", "stand-in");
  TLoggerData logger = test::MakeLogger(123, Noon, 30, {20.5, 20.75, 21.0}, {45, 46, 47});
  // For a logger file, the hash, size and integrity text come from the loader's TLoggerData, not
  // from the file on disk.
  logger.SourceSHA256 = std::string(64, 'a');
  logger.SourceBytes = 8;
  logger.IntegrityText = "CRC Passed";
  Services.Files[kv] = logger;
  T().Source = rdsLogger;
  T().LoggerFile = kv;
  ReadTemperatureReference(Ctx);
  EXPECT_EQ(TRef().Source.Path, kv);
  EXPECT_EQ(TRef().Source.SHA256, std::string(64, 'a'));
  EXPECT_EQ(TRef().Source.Bytes, 8u);
  EXPECT_EQ(TRef().Source.Integrity, "CRC Passed");

  // Another kind of source, or a file that fails to read, names no file.
  T().Source = rdsConstant;
  SetExtents(Ctx.Results.Temperature, Noon, Noon + 10 * kOneMinute, kOneMinute);
  ReadTemperatureReference(Ctx);
  EXPECT_EQ(TRef().Source.Path, "");
  H().CSVFile = Folder.Write("bad.csv", "Time,A\n12/05/24 09:00:00,x\n");
  ReadHumidityReference(Ctx);
  EXPECT_EQ(OnlyError(), "Format error in sample value");
  // A CSV read that fails leaves no path or hash behind from the earlier successful read.
  EXPECT_EQ(HRef().Source.Path, "");
  EXPECT_EQ(HRef().Source.SHA256, "");
}

TEST_F(ReferenceSources, SummariesNameTheConfiguredSource) {
  // Each entry has a temperature sample, and only when asked a humidity sample. Three entries thus
  // give 3 temperature loggers and 1 humidity logger.
  auto entry = [](bool temperature, bool humidity) {
    auto e = std::make_unique<TQVSDataSet>();
    if (temperature) e->TemperatureSeries.Add(1);
    if (humidity) e->HumiditySeries.Add(1);
    return e;
  };
  Ctx.DataFileList.AddEntry("/a.kv", entry(true, true));
  Ctx.DataFileList.AddEntry("/b.kv", entry(true, false));
  Ctx.DataFileList.AddEntry("/c.kv", entry(true, false));
  struct TCase {
    std::uint8_t Source;
    std::string Temperature, Humidity;
  } cases[] = {
      {rdsNone, "No reference selected", "No reference selected"},
      {rdsConstant,
       "Constant value of 21.250 \xC2\xB0"
       "C",
       "Constant value of 21.3 %RH"},
      {rdsReferenceLog, "Recorded log", "Recorded log"},
      {rdsASCII, "ASCII samples from file t.txt", "ASCII samples from file h.txt"},
      {rdsMean, "Mean of all 3 loggers", "Mean of all 1 loggers"},
      {rdsLogger, "Samples from KV file t.kv", "Samples from KV file h.kv"},
      {rdsCSV, "Samples from CSV file t.csv", "Samples from CSV file h.csv"},
      {rdsOVANChannel, "Samples from OVAN channel 4", "Samples from OVAN channel 9"},
      {99, "No reference selected", "No reference selected"},
  };
  // Each quantity gets its own files and OVAN channel. Each summary must therefore read its own
  // options, and names only the file name.
  for (TReferenceOptions* o : {&T(), &H()}) {
    const std::string q = o == &T() ? "t" : "h";
    o->Constant = 21.25;
    o->ASCIIFile = "/data/" + q + ".txt";
    o->LoggerFile = "/data/" + q + ".kv";
    o->CSVFile = "/data/" + q + ".csv";
    o->OVANChannel = o == &T() ? 4 : 9;
  }
  // The constant summary shows the temperature with three decimals and its unit. Humidity shows
  // one decimal, 21.25 to 21.3, followed by %RH. An unknown source value of 99 falls back to "No
  // reference selected".
  for (const auto& c : cases) {
    T().Source = H().Source = c.Source;
    EXPECT_EQ(TemperatureReferenceSummary(Ctx), c.Temperature);
    EXPECT_EQ(HumidityReferenceSummary(Ctx), c.Humidity);
  }
}

TEST_F(ReferenceSources, CorrectionsUseTheirQuantitysCoefficients) {
  Ctx.Settings.TRef_A = 0.1f;
  Ctx.Settings.TRef_B = 0.01f;
  Ctx.Settings.TRef_C = 0.001f;
  Ctx.Settings.TRef_D = 0.0001f;
  const double x = 20;
  // The correction is A + Bx + Cx² + Dx³ with the float coefficients widened. It is computed here
  // in long double, and EXPECT_DOUBLE_EQ allows a few units of rounding.
  const long double expected = static_cast<long double>(0.1f) + static_cast<long double>(0.01f) * x +
                               static_cast<long double>(0.001f) * x * x + static_cast<long double>(0.0001f) * x * x * x;
  EXPECT_DOUBLE_EQ(TemperatureReferenceCorrection(Ctx.Settings, x), static_cast<double>(expected));
  // The humidity coefficients are all zero, so the correction is 0. HRef_B = -0.5 then gives -0.5
  // × 20 = -10.
  EXPECT_EQ(HumidityReferenceCorrection(Ctx.Settings, x), 0.0);
  Ctx.Settings.HRef_B = -0.5f;
  EXPECT_EQ(HumidityReferenceCorrection(Ctx.Settings, x), -10.0);
}

}  // namespace
}  // namespace qvs
