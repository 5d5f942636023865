// ASCII reference files: the reading scanner and the reader.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ReferenceTestSupport.h"
#include "core/DateTime.h"
#include "core/TextForms.h"
#include "reference/ASCIIReferenceFile.h"
#include "reference/ReferenceSimulator.h"

namespace qvs {
namespace {

// Each case scans from position 0. A success must give the expected value and leave pos where the
// unread rest begins, so the table fixes both what is consumed and where scanning stops. For
// example, "20.5.1C" stops before the second point and leaves ".1C". "0x1fC" takes the C as a hex
// digit, giving 0x1FC with nothing left. "0xG" reads only the 0 and leaves "xG" because no hex
// digit follows. "12GH" gives 12 because G is no digit of any base.
TEST(ScanReading, ReadsDecimalRealAndOtherBaseNumbers) {
  // An empty Value means the scan must fail; Rest is then never checked.
  struct TCase {
    const char* Text;
    std::optional<double> Value;
    const char* Rest;
  } cases[] = {
      {"21.375C", 21.375, "C"},
      {"70.1 F", 70.1, " F"},
      {"68F", 68, "F"},
      {"-5C", -5, "C"},
      {"- 5C", -5, "C"},
      {"+3c", 3, "c"},
      {"1e2C", 100, "C"},
      {"1.5E+1K", 15, "K"},
      {"20.5.1C", 20.5, ".1C"},
      {"21C", 21, "C"},
      {"$1F C", 31, " C"},
      {"0x1f C", 31, " C"},
      {"0x1fC", 0x1FC, ""},
      {"%101 C", 5, " C"},
      {"1FH C", 31, " C"},
      {"101b C", 5, " C"},
      {"17Q C", 15, " C"},
      {"12GH", 12, "GH"},
      {"0xG", 0, "xG"},
      {"007", 7, ""},
      {"abc", std::nullopt, ""},
      {".5C", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"-", std::nullopt, ""},
      {"1.5-3C", std::nullopt, ""},
      {"$", std::nullopt, ""},
      {"$FFFFFFFFFFFFFFFFF", std::nullopt, ""},
      {"1eC", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    std::size_t pos = 0;
    // -999 is a sentinel, so a success that never writes v shows up as a wrong value.
    double v = -999;
    const bool ok = ScanReading(c.Text, pos, v);
    ASSERT_EQ(ok, c.Value.has_value()) << c.Text;
    // A failed scan must leave pos at 0, so a caller can retry the same text from the same place.
    if (!ok) {
      EXPECT_EQ(pos, 0u) << c.Text;
      continue;
    }
    EXPECT_DOUBLE_EQ(v, *c.Value) << c.Text;
    // substr(pos) is the unread tail. For "70.1 F", pos ends at 4 and the tail is " F".
    EXPECT_EQ(std::string(c.Text).substr(pos), c.Rest) << c.Text;
  }
}

// With "," passed as the locale separator, both comma and point act as decimal marks. A separator
// not followed by a digit is left unread: "21,C" and "21, 5C" both stop after 21.
TEST(ScanReading, ReadsTheLocalesDecimalSeparatorBesidesThePoint) {
  const struct {
    const char* Text;
    double Value;
    const char* Rest;
  } cases[] = {
      {"21,375C", 21.375, "C"}, {"21.375C", 21.375, "C"}, {"-0,5 K", -0.5, " K"},
      {"1,5E+1K", 15, "K"},     {"21,C", 21, ",C"},       {"21, 5C", 21, ", 5C"},
  };
  for (const auto& c : cases) {
    std::size_t pos = 0;
    double v = -999;
    ASSERT_TRUE(ScanReading(c.Text, pos, v, ",")) << c.Text;
    EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
    EXPECT_EQ(std::string(c.Text).substr(pos), c.Rest) << c.Text;
  }
}

// The correction is k0 + k1·x + k2·x² + k3·x³. At x = 2 with these coefficients, each of the four
// terms is 0.5, giving 2.
TEST(ReferenceCorrection, IsTheCubicInTheReading) {
  const TReferenceCorrectionCoefficients k{0.5f, 0.25f, 0.125f, 0.0625f};
  EXPECT_DOUBLE_EQ(ReferenceCorrection(k, 0), 0.5);
  EXPECT_DOUBLE_EQ(ReferenceCorrection(k, 2), 0.5 + 0.5 + 0.5 + 0.5);
  // The coefficients are singles: 0.1 is held as the single nearest to it.
  EXPECT_DOUBLE_EQ(ReferenceCorrection({0.1f, 0, 0, 0}, 10), static_cast<double>(0.1f));
}

// Ctx, Folder and Console come from the test::TReferenceTest base. Each test reads into the Series
// and Options members declared here.
class ASCIIReference : public test::TReferenceTest {
 protected:
  const TDateTime Day = EncodeDate(2024, 5, 12);
  // Series is reused across reads within a test. The loops that assert an exact count after each
  // read rely on every read replacing what the last one left.
  TSampleRecord Series;
  TASCIIReferenceOptions Options;

  // Read returns false on any error; tests then inspect the console output and Ctx for the
  // details.
  bool Read(const std::string& path, TDateTime day) {
    return ReadDataFromASCIIReferenceFile(Ctx, path, Series, day, Options);
  }
  // The file is always named ref.txt, which is why some expected error messages name ref.txt.
  bool ReadText(const std::string& text) { return Read(Folder.Write("ref.txt", text), Day); }
};

// The fixture uses CR line ends and mixes C, F and K readings. F is converted as (70.1 − 32)·5/9 ≈
// 21.17 and K as 294.5 − 273.15 = 21.35. Three samples from 14:02:10 to 14:02:30 give (30 − 10)/2
// = 10 s per sample.
TEST_F(ASCIIReference, ReadsTheExampleLinesWithTheirUnits) {
  ASSERT_TRUE(Read(test::ReferenceDataFile("ascii_cr_line_ends.txt"), Day)) << OutputText();
  ASSERT_EQ(Series.Count(), 3);
  EXPECT_FLOAT_EQ(static_cast<float>(Series[0]), 21.375f);
  EXPECT_FLOAT_EQ(static_cast<float>(Series[1]), static_cast<float>((70.1 - 32) * 5 / 9));
  EXPECT_FLOAT_EQ(static_cast<float>(Series[2]), static_cast<float>(294.5 - 273.15));
  EXPECT_NEAR(Series.StartTime, Day + EncodeTime(14, 2, 10), 1e-9);
  EXPECT_NEAR(Series.SamplePeriod, 10 * kOneSecond, 1e-9);

  // The first two lines report the assumed date and start time, and the last four are the summary.
  // The checks read the head and the tail, so messages in between may vary.
  ASSERT_GE(Console.Output.size(), 6u);
  EXPECT_EQ(Console.Output[0], "Assuming start date of Sun 12 May 2024");
  EXPECT_EQ(Console.Output[1].rfind("Assumed reference samples start date: ", 0), 0u);
  EXPECT_NE(Console.Output[1].find("14:02:10"), std::string::npos) << Console.Output[1];
  const std::vector<std::string> tail(Console.Output.end() - 4, Console.Output.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Reading of reference data finished: 3 lines, 3 samples",
                                            "  Sample Period: 10.00 s", "  First sample: Sun 12 May 2024 14:02:10",
                                            "  Last sample: Sun 12 May 2024 14:02:30"}));
  // The status line names the file without its folder.
  EXPECT_EQ(Console.StatusHistory.front(), "  Reading reference samples from file ascii_cr_line_ends.txt");
}

// Each instrument style is written by the simulator and read back unchanged. 51 samples at 30 s
// span 25 minutes, from 23:50 to 00:15, so times wrap past midnight and the reader must move on to
// the next day by itself.
TEST_F(ASCIIReference, ReadsEachInstrumentsHabitsAcrossMidnight) {
  TASCIIInstrument fahrenheit;
  fahrenheit.Units = 'F';
  fahrenheit.BlankAfterColon = true;
  fahrenheit.BlankBeforeUnits = true;
  TASCIIInstrument kelvin;
  kelvin.Letter = 'T';
  kelvin.Units = 'k';
  kelvin.BeforeTime = "\t";
  kelvin.LineEnd = "\n";
  kelvin.Encoding = TSimulatedEncoding::UTF16LE;
  TASCIIInstrument commented;
  commented.CommentLines = {
      "Reference thermometer \xC2\xB0"
      "C",
      "", "   "};
  commented.Encoding = TSimulatedEncoding::Windows1252;
  commented.LineEnd = "\r";
  struct TCase {
    const char* Scenario;
    TASCIIInstrument Instrument;
  } cases[] = {{"Celsius", TASCIIInstrument{}},
               {"Fahrenheit with blanks", fahrenheit},
               {"lower-case kelvin, tab, UTF-16LE", kelvin},
               {"comments, Windows-1252, CR", commented}};
  // 23:50 to 00:15 the next day, every 30 s.
  const TDateTime start = Day + EncodeTime(23, 50, 0);
  const auto reading = SineReading(21, 2, 0.01);
  Options.IgnoreMalformedLines = true;  // the comment lines
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Scenario);
    Console.Output.clear();
    const std::string path = Folder.File("ref.txt");
    WriteSimulatedASCIIFile(path, c.Instrument, reading, start, 30 * kOneSecond, 51);
    ASSERT_TRUE(Read(path, Day)) << OutputText();
    ASSERT_EQ(Series.Count(), 51);
    EXPECT_NEAR(Series.StartTime, start, 1e-9);
    EXPECT_NEAR(Series.SamplePeriod, 30 * kOneSecond, 1e-9);
    // The 1e-3 tolerance covers the rounding of readings written as text.
    for (int i = 0; i < 51; ++i) EXPECT_NEAR(Series[i], reading(start + i * 30 * kOneSecond), 1e-3) << i;
    // Only the instrument with comment lines may produce the comment notice.
    EXPECT_EQ(Console.HasOutput("File contains comments"), !c.Instrument.CommentLines.empty());
  }
  EXPECT_TRUE(Errors().empty()) << OutputText();
}

// The fixture holds two comment lines and two samples 20 s apart across midnight: 23:59:50, then
// 00:00:10 of the next day. That makes 4 lines and 2 samples. Each comment line is echoed with a
// "|  " prefix, and an empty one shows as the prefix alone.
TEST_F(ASCIIReference, AUTF16FileWithCommentsChangesDayAtMidnight) {
  Options.IgnoreMalformedLines = true;
  ASSERT_TRUE(Read(test::ReferenceDataFile("ascii_utf16_with_comments.txt"), Day)) << OutputText();
  ASSERT_EQ(Series.Count(), 2);
  EXPECT_NEAR(Series.StartTime, Day + EncodeTime(23, 59, 50), 1e-9);
  EXPECT_NEAR(Series.SamplePeriod, 20 * kOneSecond, 1e-9);
  EXPECT_EQ(OutputAfter("File contains comments"),
            (std::vector<std::string>{"|  Reference thermometer \xC2\xB0"
                                      "C",
                                      "|  ",
                                      "Assumed reference samples start date: " +
                                          LocaleDateTimeText(Day + EncodeTime(23, 59, 50), Ctx.FormatSettings),
                                      "Reading of reference data finished: 4 lines, 2 samples",
                                      "  Sample Period: 20.00 s", "  First sample: Sun 12 May 2024 23:59:50",
                                      "  Last sample: Mon 13 May 2024 00:00:10"}));
}

// Blank and whitespace-only lines count as comments even without IgnoreMalformedLines. The read
// succeeds with no samples, and the period falls back to one minute. StartTime stays 0, so first
// and last sample print as the zero point of TDateTime.
TEST_F(ASCIIReference, AFileOfBlankLinesHasNoSamples) {
  ASSERT_TRUE(ReadText("\r\n   \r\n\t\r\n"));
  EXPECT_EQ(Series.Count(), 0);
  EXPECT_DOUBLE_EQ(Series.SamplePeriod, kOneMinute);
  EXPECT_EQ(Series.StartTime, 0);
  EXPECT_EQ(OutputAfter("Assuming start date of Sun 12 May 2024"),
            (std::vector<std::string>{"File contains comments", "|  ", "|     ", "|  \t",
                                      "Reading of reference data finished: 3 lines, 0 samples",
                                      "  Sample Period: 60.00 s", "  First sample: Sat 30 Dec 1899 00:00:00",
                                      "  Last sample: Sat 30 Dec 1899 00:00:00"}));
}

// A single sample has no interval to measure, so the period falls back to one minute.
TEST_F(ASCIIReference, OneDataLineGetsAPeriodOfOneMinute) {
  ASSERT_TRUE(ReadText("t:20C 10:00:00\n"));
  EXPECT_EQ(Series.Count(), 1);
  EXPECT_DOUBLE_EQ(Series.SamplePeriod, kOneMinute);
}

// A comma locale whose times use "." still reads what instruments write: "." decimals and ":"
// times, and its own "," decimals.
TEST_F(ASCIIReference, ReadsPointsAndColonsInALocaleOfCommasAndDottedTimes) {
  // Setting both separators checks that the locale's "," decimals and "." times are added to, not
  // substituted for, the "." decimals and ":" times.
  Ctx.FormatSettings.DecimalSeparator = ",";
  Ctx.FormatSettings.TimeSeparator = ".";
  // The third line also puts a blank after the colon and uses the locale's "." as the time
  // separator.
  ASSERT_TRUE(ReadText("t:21.5C 10:00:00\nt:21,75C 10:01:00\nt: 22C 10.02.00\n")) << OutputText();
  ASSERT_EQ(Series.Count(), 3);
  EXPECT_EQ(Series[0], 21.5);
  EXPECT_EQ(Series[1], 21.75);
  EXPECT_EQ(Series[2], 22.0);
  EXPECT_NEAR(Series.SamplePeriod, kOneMinute, 1e-9);
}

// 68F gives (68 − 32)·5/9 = 20 and 293.15k gives 20. Units letters are case-free, and exact float
// equality holds for all three.
TEST_F(ASCIIReference, ConvertsFahrenheitAndKelvin) {
  ASSERT_TRUE(ReadText("t:68F 10:00:00\nt:293.15k 10:00:10\nt:20c 10:00:20\n"));
  EXPECT_EQ(Series.Values, (std::vector<float>{20.0f, 20.0f, 20.0f}));
}

// The offset is in minutes and may cross a day. 00:30 minus 60 minutes is 23:30 of the day before,
// which is Day − 1 because TDateTime counts whole days.
TEST_F(ASCIIReference, AppliesTheOffsetAcrossTheDayBoundary) {
  Options.TimeOffset = -60;
  ASSERT_TRUE(ReadText("t:20C 00:30:00\n"));
  EXPECT_NEAR(Series.StartTime, Day - 1 + EncodeTime(23, 30, 0), 1e-9);
  EXPECT_TRUE(Console.HasOutput("Applying offset of -60 minutes to times in the file"));
}

// With k0 = 0.5 and k1 = 0.25, a reading of 20 becomes 20 + 0.5 + 5 = 25.5. Turning
// ApplyCorrection off on the same Options gives the raw 20 again.
TEST_F(ASCIIReference, AppliesTheCorrectionWhenAsked) {
  Options.ApplyCorrection = true;
  Options.Correction = {0.5f, 0.25f, 0, 0};
  ASSERT_TRUE(ReadText("t:20C 10:00:00\n"));
  EXPECT_EQ(Series[0], 20 + 0.5 + 0.25 * 20);
  Options.ApplyCorrection = false;
  ASSERT_TRUE(ReadText("t:20C 10:00:00\n"));
  EXPECT_EQ(Series[0], 20);
}

// Each case must fail with exactly one error and set Ctx.Halted. Samples is how many good lines
// were appended before the bad one. Messages put "\r" between the error and the quoted offending
// text. IgnoreMalformedLines does not rescue a line whose "t:" prefix is valid but whose reading
// or time is not. A backward jump from 22:30 to 00:30 is refused rather than taken as a new day.
TEST_F(ASCIIReference, ReportsEachFormatErrorAtItsLine) {
  struct TCase {
    const char* Scenario;
    std::string Text;
    bool IgnoreMalformed;
    std::string Error;
    int Samples;  // appended before the error
  } cases[] = {
      {"blank before the letter", " t:20C 10:00:00\n", false,
       "Format error: \"t\" expected at line 1 (encountered \" \")", 0},
      {"other letter", "# comment\n", false, "Format error: \"t\" expected at line 1 (encountered \"#\")", 0},
      {"non-ASCII letter", "\xC2\xB0t\n", false, "Format error: \"t\" expected at line 1 (encountered \"\xC2\xB0\")",
       0},
      {"control character", std::string("\0t", 2), false,
       "Format error: \"t\" expected at line 1 (encountered \"<0x00>\")", 0},
      {"colon missing", "t;20C 10:00:00\n", false, "Format error: \":\" expected at line 1 (encountered \";\")", 0},
      {"letter alone", "t\n", false, "Format error: \":\" expected at line 1 (encountered \"\")", 0},
      {"no units and no time", "t:21.5\n", false, "Format error in time value at line 1\r\"\"", 0},
      {"no units and no time, malformed lines ignored", "t:21.5\n", true, "Format error in time value at line 1\r\"\"",
       0},
      {"time that is not a time", "t:21.5C 25:00:00\n", false, "Format error in time value at line 1\r\"25:00:00\"", 0},
      {"units X after the time was counted", "t:20C 10:00:00\nt:21X 10:00:10\n", false,
       "Format error in temperature units character at line 2: \"X\"", 1},
      {"reading that is not a number", "t:abc 10:00:00\n", true, "Format error in reading value at line 1\r\"abc\"", 0},
      {"reading beyond a single", "t:1e300C 10:00:00\n", false, "Format error in reading value at line 1\r\"1e300\"",
       0},
      {"line numbers count blank and comment lines", "\n\n# note\nt:20C 10:00:00\nt:20C nope\n", true,
       "Format error in time value at line 5\r\"nope\"", 1},
      {"22:30 then 00:30 is not a day change", "t:20C 22:30:00\nt:20C 00:30:00\n", false,
       "Format error: time at line 2 is earlier than the previous sample\r\"00:30:00\"", 1},
      {"repeated times only", "t:20C 10:00:00\nt:20C 10:00:00\n", false,
       "Format error: all 2 samples in file ref.txt have the same time", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Scenario);
    Console.Output.clear();
    // Every failure sets Halted, so it is cleared before each case to check that this case sets it
    // again.
    Ctx.Halted = false;
    Options.IgnoreMalformedLines = c.IgnoreMalformed;
    EXPECT_FALSE(ReadText(c.Text));
    EXPECT_EQ(OnlyError(), c.Error);
    // Every format error here carries the same help context.
    EXPECT_EQ(LastHelpContext(), 1320);
    EXPECT_EQ(Series.Count(), c.Samples);
    EXPECT_TRUE(Ctx.Halted);
  }
}

TEST_F(ASCIIReference, MalformedLinesAreCommentsWhenIgnored) {
  Options.IgnoreMalformedLines = true;
  ASSERT_TRUE(ReadText(" t:1C 10:00:00\nNotes\nt20C 10:00:05\nt:20C 10:00:10\n")) << OutputText();
  EXPECT_EQ(Series.Count(), 1);
  EXPECT_TRUE(Console.HasOutput("Treating lines without valid data as comments"));
  EXPECT_EQ(OutputAfter("File contains comments"),
            (std::vector<std::string>{"|   t:1C 10:00:00", "|  Notes", "|  t20C 10:00:05",
                                      "Assumed reference samples start date: " +
                                          LocaleDateTimeText(Day + EncodeTime(10, 0, 10), Ctx.FormatSettings),
                                      "Reading of reference data finished: 4 lines, 1 samples",
                                      "  Sample Period: 60.00 s", "  First sample: Sun 12 May 2024 10:00:10",
                                      "  Last sample: Sun 12 May 2024 10:00:10"}));
}

// A reading of a million digits fails. Its message quotes only the start of the field, so no
// console line reaches 1100 characters.
TEST_F(ASCIIReference, MegabyteLinesGiveShortMessages) {
  EXPECT_FALSE(ReadText("t:" + std::string(1'000'000, '1') + "C 10:00:00\n"));
  EXPECT_EQ(OnlyError().rfind("Format error in reading value at line 1\r\"111", 0), 0u);
  for (const auto& line : Console.Output) EXPECT_LT(line.size(), 1100u);
}

// A file without line breaks (100 MB of NUL bytes after a comment line, sparse on disk) is not held
// whole: the reading stops at the line bound.
TEST_F(ASCIIReference, ALineLongerThanTheBoundIsRefusedWithoutReadingItWhole) {
  const std::string path = Folder.Write("nul.txt", "comment\n");
  std::filesystem::resize_file(path, 100'000'000);
  Options.IgnoreMalformedLines = true;
  EXPECT_FALSE(Read(path, Day));
  EXPECT_EQ(OnlyError(), "Format error: line 2 of file nul.txt is longer than 1048576 bytes");
  EXPECT_EQ(LastHelpContext(), 1320);
}

TEST_F(ASCIIReference, HaltStopsTheReadingWithTheLineNumber) {
  // 300 one-minute samples starting half a day after Day, so enough lines exist for the halt to
  // land mid-file.
  WriteSimulatedASCIIFile(Folder.File("long.txt"), TASCIIInstrument{}, ConstantReading(20), Day + 0.5, kOneMinute, 300);
  int polls = 0;
  // The reader polls OnProcessMessages while reading. The 42nd poll raises HaltRequested.
  Console.OnProcessMessages = [&] {
    if (++polls == 42) Ctx.HaltRequested = true;
  };
  EXPECT_FALSE(Read(Folder.File("long.txt"), Day));
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 2u) << OutputText();
  EXPECT_EQ(errors[0], "Aborted.");
  EXPECT_EQ(errors[1].rfind("Reading of reference data aborted at line ", 0), 0u);
  EXPECT_EQ(LastHelpContext(), 1327);
  // The prefix "Reading of reference data aborted at line " is 42 characters, so the line number
  // starts there. Lines before it were appended, hence line − 1 samples.
  const int line = std::stoi(errors[1].substr(42));
  EXPECT_EQ(Series.Count(), line - 1);
}

// An open failure is reported as an exception with its own help context. Ctx.LastInternalError
// also records where it happened and why.
TEST_F(ASCIIReference, AFileThatCannotBeOpenedIsAnException) {
  const std::string path = Folder.File("missing.txt");
  EXPECT_FALSE(Read(path, Day));
  EXPECT_EQ(OnlyError(), "Exception Unable to open file (No such file or directory) importing file " + path);
  EXPECT_EQ(LastHelpContext(), 1318);
  EXPECT_EQ(Ctx.LastInternalError.Location, "ReadDataFromASCIIReferenceFile");
  EXPECT_EQ(Ctx.LastInternalError.Message, "Unable to open file (No such file or directory)");
}

TEST_F(ASCIIReference, ANamedPipeIsRefusedWithoutBlocking) {
  // The watchdog is held for the whole test, because the read must return instead of waiting on
  // the pipe.
  const test::TBlockingWatchdog watchdog;
  const std::string path = Folder.MakeFifo("pipe.txt");
  EXPECT_FALSE(Read(path, Day));
  EXPECT_EQ(OnlyError(),
            "Exception Unable to open file (It is a named pipe, not a regular file) importing file " + path);
}

// 4096 bytes of arbitrary values must end in exactly one reported error and no crash.
TEST_F(ASCIIReference, BinaryRubbishIsAFormatErrorNotACrash) {
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919 + 13) % 256);
  EXPECT_FALSE(ReadText(bytes));
  EXPECT_EQ(Errors().size(), 1u);
}

}  // namespace
}  // namespace qvs
