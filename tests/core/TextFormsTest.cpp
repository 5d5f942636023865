/*
 * Checks the text forms of durations, dates, measured values, plain strings and file paths against
 * exact expected texts under invariant format settings. The fixture sets the process time zone to
 * UTC before each test, so any local-time step in the code under test gives the same result on
 * every machine. Durations are given in days, the unit TDateTime counts in, and Seconds and Days
 * build them. Tests that need another separator or format copy the fixture's settings and change
 * one field, so each change is checked on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "core/TextForms.h"

namespace qvs {
namespace {

// These feed the non-finite cases: every duration form here answers them with "None", except the
// compact form, which gives an empty text.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Converts seconds to days by dividing by 86400, e.g. Seconds(90) = 90 / 86400 = 0.0010417 days.
// Days is the identity and only makes the case tables read in units.
double Seconds(double s) { return s / 86400.0; }
double Days(double d) { return d; }

class TextFormsTest : public ::testing::Test {
 protected:
  // Runs before every test, so local time is universal time for the whole test body.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // Tests copy Fs before changing a separator or format, so Fs itself stays invariant for the
  // whole test.
  TFormatSettings Fs = TFormatSettings::Invariant();
};

// One row of the duration tables: the input in days and the exact text expected.
struct TDurationCase {
  double Days;
  const char* Expected;
};

// The period form shows every unit from the largest non-zero one down to seconds, zeros included
// ("1h 0m 0s"), and never groups days into weeks or years (400 days stay "400d"). Seconds are cut,
// not rounded: 29.5 s gives "29s", but 30 s minus 1e-12 days still gives "30s". A negative value
// that shows as "0s" loses its sign, and 1e300 is too large to split, so it gives "None".
TEST_F(TextFormsTest, PeriodDurations) {
  const TDurationCase cases[] = {
      {0, "0s"},
      {Seconds(30), "30s"},
      {Seconds(59), "59s"},
      {Seconds(30) - 1e-12, "30s"},  // a hair below a whole second still counts it
      {Seconds(29.5), "29s"},
      {Seconds(60), "1m 0s"},
      {Seconds(90), "1m 30s"},
      {Seconds(330), "5m 30s"},
      {1.0 / 1440, "1m 0s"},
      {Seconds(3600), "1h 0m 0s"},
      {Seconds(2 * 3600 + 5 * 60 + 30), "2h 5m 30s"},
      {Days(2), "2d 0h 0m 0s"},
      {Days(3) + Seconds(2 * 3600 + 5 * 60 + 30), "3d 2h 5m 30s"},
      {Days(400), "400d 0h 0m 0s"},
      {-Seconds(90), "-1m 30s"},
      {-Days(2), "-2d 0h 0m 0s"},
      {-Seconds(0.2), "0s"},  // shows as zero: no sign
      {kNaN, "None"},
      {kInf, "None"},
      {-kInf, "None"},
      {1e300, "None"},
  };
  // The input in days is streamed on failure, so a failing row names itself.
  for (const auto& c : cases) EXPECT_EQ(PeriodDurationText(c.Days, Fs), c.Expected) << c.Days;
}

// The compact form keeps at most the two largest units and drops a zero second unit, so "2h 5m
// 30s" becomes "2h 5m" and "1m 0s" becomes "1m". Under 30 days it counts days. From 30 to 364 days
// it counts weeks and days, e.g. 30 = 4×7 + 2. From 365 days it counts years and rounded months of
// 365/12 = 30.42 days. For example, 547.5 days is 1 year and 182.5 days, which is 6.0 months, so
// "1y 6m". Note that "m" stands for minutes and for months alike.
TEST_F(TextFormsTest, CompactDurations) {
  const TDurationCase cases[] = {
      {0, "0s"},
      {Seconds(45), "45s"},
      {Seconds(60), "1m"},
      {Seconds(90), "1m 30s"},
      {Seconds(3600), "1h"},
      {Seconds(2 * 3600 + 5 * 60 + 30), "2h 5m"},
      {Days(1), "1d"},
      {Days(2), "2d"},
      {Days(10) + Seconds(3 * 3600), "10d 3h"},
      {Days(29) + Seconds(23 * 3600 + 59 * 60), "29d 23h"},
      {Days(30), "4w 2d"},
      {Days(35), "5w"},
      {Days(364), "52w"},
      {Days(365), "1y"},
      {Days(365 * 1.5), "1y 6m"},
      {Days(380), "1y"},     // 15 days: 0.49 months, rounded to none
      {Days(400), "1y 1m"},  // 35 days: 1.15 months
      {Days(729), "2y"},     // 364 days are 11.97 months: rounded to a whole year, carried
      {-Days(2), "-2d"},
      {-Seconds(90), "-1m 30s"},
      {kNaN, ""},
      {kInf, ""},
      {1e300, ""},
  };
  // The input is streamed so a failing row names its value.
  for (const auto& c : cases) EXPECT_EQ(CompactDurationText(c.Days, Fs), c.Expected) << c.Days;
}

// The long form spells out units, singular for one, joins them with commas and leaves zero units
// out. Below an hour it shows seconds. It counts days up to 89, then weeks and days, then years
// with days below 3 years, then years with rounded months. For example, 1200 days = 3×365 + 105,
// and 105 / 30.42 = 3.45 gives 3 months.
TEST_F(TextFormsTest, LongDurations) {
  const TDurationCase cases[] = {
      {0, "0 seconds"},
      {Seconds(1), "1 second"},
      {Seconds(45), "45 seconds"},
      {Seconds(61), "1 minute, 1 second"},
      {Seconds(120), "2 minutes"},
      {Seconds(3600), "1 hour"},
      {Seconds(3660), "1 hour, 1 minute"},
      {Seconds(2 * 3600 + 61), "2 hours, 1 minute"},  // seconds are not shown from an hour on
      {Days(1) + Seconds(5 * 60), "1 day, 5 minutes"},
      {Days(1) + Seconds(3600), "1 day, 1 hour"},
      {Days(2) + Seconds(3 * 3600 + 4 * 60), "2 days, 3 hours, 4 minutes"},
      {Days(89), "89 days"},
      {Days(90), "12 weeks, 6 days"},
      {Days(91), "13 weeks"},
      {Days(97.6), "14 weeks"},  // 13 weeks and 6.6 days: the rounded days make a week
      {Days(100.3), "14 weeks, 2 days"},
      {Days(364), "52 weeks"},
      {Days(365), "1 year"},
      {Days(400), "1 year, 35 days"},
      {Days(730), "2 years"},
      {Days(1094), "2 years, 364 days"},
      {Days(1095), "3 years"},
      {Days(1200), "3 years, 3 months"},     // 105 days: 3.45 months
      {Days(1e6), "2,739 years, 9 months"},  // 265 days: 8.71 months
      {-Seconds(61), "minus 1 minute, 1 second"},
      {-Days(400), "minus 1 year, 35 days"},
      {kNaN, "None"},
      {-kInf, "None"},
      {1e300, "None"},
  };
  for (const auto& c : cases) EXPECT_EQ(LongDurationText(c.Days, Fs), c.Expected) << c.Days;
  // Only the thousands separator changes: the year count 2,739 becomes 2.739 and the rest of the
  // text stays as before.
  TFormatSettings de = Fs;
  de.ThousandSeparator = ".";
  EXPECT_EQ(LongDurationText(Days(1e6), de), "2.739 years, 9 months");
  // The largest duration that is still split stays a short text.
  const std::string longest = LongDurationText(-9.9e10, Fs);
  EXPECT_EQ(longest.rfind("minus 271,232,876 years, ", 0), 0u) << longest;
  EXPECT_LE(longest.size(), 255u);
}

// Hours are not wrapped at 24 ("25:00:00"). The value is rounded to whole milliseconds before
// seconds are cut. For example, 0.0007 s short of an hour rounds to 59:59.999 and shows 0:59:59,
// while 0.0003 s short rounds up to a full hour.
TEST_F(TextFormsTest, HoursMinutesSeconds) {
  const TDurationCase cases[] = {
      {0, "0:00:00"},
      {Seconds(90), "0:01:30"},
      {Seconds(3600 + 5 * 60 + 30), "1:05:30"},
      {Days(1) + Seconds(3600), "25:00:00"},
      {2.0 / 24 - 1e-12, "2:00:00"},
      {Seconds(3600 - 0.0007), "0:59:59"},  // 0.7 ms short of an hour: still within the hour
      {Seconds(3600 - 0.0003), "1:00:00"},  // rounds to the millisecond, as date-times do
      {-Seconds(90), "-0:01:30"},
      {kNaN, "None"},
  };
  for (const auto& c : cases) EXPECT_EQ(HoursMinutesSecondsText(c.Days, Fs), c.Expected) << c.Days;
  // Only the separator before the seconds follows TimeSeparator; hours and minutes stay joined by
  // a colon, as "1:05.30" shows.
  TFormatSettings fs = Fs;
  fs.TimeSeparator = ".";
  EXPECT_EQ(HoursMinutesSecondsText(Seconds(3600 + 5 * 60 + 30), fs), "1:05.30");
}

TEST_F(TextFormsTest, DateTexts) {
  const TDateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  EXPECT_EQ(DayText(dt, Fs), "Tue 5 Mar 2024");
  EXPECT_EQ(LongDateTimeText(dt, Fs), "Tue 5 Mar 2024 14:07:09");
  // The short form is day-month-two-digit year with zero padding, followed by the 24-hour time.
  EXPECT_EQ(ShortDateTimeText(dt, Fs), "05-03-24 14:07:09");
  EXPECT_EQ(LongDateTimeOrNone(dt, Fs), "Tue 5 Mar 2024 14:07:09");
  EXPECT_EQ(LongDateTimeOrNone(0.5, Fs), "None");
  EXPECT_EQ(LongDateTimeOrNone(kNaN, Fs), "None");
  EXPECT_EQ(LongDateTimeOrNone(1.0, Fs), "Sun 31 Dec 1899 00:00:00");
  EXPECT_EQ(LongDateTimeOrNever(0.0, Fs), "Never");
  EXPECT_EQ(LongDateTimeOrNever(-5.0, Fs), "Never");
  EXPECT_EQ(LocaleDateTimeText(dt, Fs), "05/03/2024 14:07:09");
  EXPECT_EQ(LocaleDateTimeText(EncodeDate(2024, 3, 5), Fs), "05/03/2024 00:00:00");  // the time even at midnight
  // The copied settings show that the locale form follows ShortDateFormat and LongTimeFormat:
  // single letters drop the leading zero, and "am/pm" turns hour 14 into "2 pm".
  TFormatSettings us = Fs;
  us.ShortDateFormat = "m/d/yyyy";
  us.LongTimeFormat = "h:nn:ss am/pm";
  EXPECT_EQ(LocaleDateTimeText(dt, us), "3/5/2024 2:07:09 pm");
}

// TemperatureText rounds to the given digits and rounds halves up (20.5 with 0 digits gives 21). A
// small negative that rounds to zero loses its minus sign (-0.0004 gives "0.000"). HumidityText
// always shows one decimal (45.25 gives 45.3, 45.24 gives 45.2).
TEST_F(TextFormsTest, ValueTexts) {
  EXPECT_EQ(TemperatureText(21.456, 2, Fs),
            "21.46 \xC2\xB0"
            "C");
  EXPECT_EQ(TemperatureText(21.4567, 3, Fs),
            "21.457 \xC2\xB0"
            "C");
  EXPECT_EQ(TemperatureText(20.5, 0, Fs),
            "21 \xC2\xB0"
            "C");
  EXPECT_EQ(TemperatureText(-0.0004, 3, Fs),
            "0.000 \xC2\xB0"
            "C");
  EXPECT_EQ(HumidityText(45.25, Fs), "45.3 %RH");
  EXPECT_EQ(HumidityText(45.24, Fs), "45.2 %RH");
  EXPECT_EQ(NumberText(3.14159, 2, Fs), "3.14");
  EXPECT_EQ(NumberText(3.14159, 3, Fs), "3.142");
  // The sentinel, the sentinel plus 0.00005, and its negation all give "None", while 0.0003 above
  // it prints as a number. So a value counts as unset within a small tolerance of the sentinel,
  // whatever its sign.
  EXPECT_EQ(NumberText(kNoValue, 2, Fs), "None");
  EXPECT_EQ(NumberText(kNoValue + 0.00005, 3, Fs), "None");
  EXPECT_EQ(NumberText(-kNoValue, 3, Fs), "None");
  EXPECT_EQ(NumberText(kNoValue + 0.0003, 3, Fs), "1234.568");
  // Only the decimal separator changes; rounding and units stay the same for all three forms.
  TFormatSettings de = Fs;
  de.DecimalSeparator = ",";
  EXPECT_EQ(TemperatureText(21.456, 2, de),
            "21,46 \xC2\xB0"
            "C");
  EXPECT_EQ(HumidityText(45.25, de), "45,3 %RH");
  EXPECT_EQ(NumberText(3.14159, 3, de), "3,142");
}

TEST_F(TextFormsTest, NoValueSentinel) {
  EXPECT_FALSE(IsValueSet(kNoValue));
  EXPECT_FALSE(IsValueSet(1234.56775));
  EXPECT_FALSE(IsValueSet(-1234.5678));
  EXPECT_TRUE(IsValueSet(1234.568));
  EXPECT_TRUE(IsValueSet(0.0));
}

// Fahrenheit converts as (F − 32) × 5/9, e.g. 212 gives 180 × 5/9 = 100. −40 is the one reading
// both scales share. Kelvin converts by subtracting 273.15.
TEST_F(TextFormsTest, TemperatureUnits) {
  EXPECT_DOUBLE_EQ(FahrenheitToCelsius(212), 100);
  EXPECT_DOUBLE_EQ(FahrenheitToCelsius(32), 0);
  EXPECT_DOUBLE_EQ(FahrenheitToCelsius(-40), -40);
  EXPECT_DOUBLE_EQ(KelvinToCelsius(273.15), 0);
  EXPECT_DOUBLE_EQ(KelvinToCelsius(0), -273.15);
}

TEST_F(TextFormsTest, TrimmingAndSingleLine) {
  // SingleLine removes CR and LF wherever they stand, without putting a space in their place
  // ("first\r\nsecond" gives "firstsecond"). It then trims blanks and control bytes from both
  // ends, so an all-blank text comes out empty.
  EXPECT_EQ(SingleLine("  Enter any notes\r\n"), "Enter any notes");
  EXPECT_EQ(SingleLine("first\r\nsecond"), "firstsecond");
  EXPECT_EQ(SingleLine("\r\n \t\r\n"), "");
  EXPECT_EQ(SingleLine("\t x \x01"), "x");
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  // The string is built with an explicit length of 5, so its embedded zero bytes stay. Trim treats
  // them as blanks like any other control byte.
  EXPECT_EQ(Trim(std::string(" \0a\0 ", 5)), "a");
  EXPECT_EQ(Trim("\xC2\xA0"
                 "a"),
            "\xC2\xA0"
            "a");  // only ASCII blanks and controls
  EXPECT_EQ(Trim(""), "");
}

TEST_F(TextFormsTest, AsciiCase) {
  // Case changes touch only the ASCII letters; multi-byte UTF-8 sequences pass through byte for
  // byte.
  EXPECT_EQ(UpperCase("abc\xC2\xB0z"), "ABC\xC2\xB0Z");
  EXPECT_EQ(LowerCase("\xC3\x84"
                      "BC"),
            "\xC3\x84"
            "bc");
  EXPECT_TRUE(SameText("Data.KV", "data.kv"));
  EXPECT_FALSE(SameText("a", "ab"));
  EXPECT_FALSE(SameText("\xC3\x84", "\xC3\xA4"));  // not ASCII: no case folding
  // CompareText gives only a sign. A proper prefix sorts first. Bytes above 127 compare as
  // unsigned values, so they sort after every ASCII letter.
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  EXPECT_LT(CompareText("ab", "abc"), 0);
  EXPECT_GT(CompareText("a_", "aZ"), 0);  // compared as upper case: "_" sorts after "Z"
  EXPECT_GT(CompareText("\xC3\xA4", "z"), 0);
}

// Both "/" and "\" separate folders. The folder part keeps its trailing separator. The extension
// is taken from the last dot after the last separator, dot included, so a dot in a folder name or
// a bare name gives none.
TEST_F(TextFormsTest, PathParts) {
  const struct {
    const char* Path;
    const char* Folder;
    const char* Name;
    const char* Ext;
  } cases[] = {
      {"/data/room/a.kv", "/data/room/", "a.kv", ".kv"},
      {"a.kv", "", "a.kv", ".kv"},
      {"/a.kv", "/", "a.kv", ".kv"},
      {"room\\sub\\a.kvx", "room\\sub\\", "a.kvx", ".kvx"},  // made on Windows
      {"C:\\Data\\x.kv", "C:\\Data\\", "x.kv", ".kv"},
      {"room/sub\\a", "room/sub\\", "a", ""},
      {"a.b/c", "a.b/", "c", ""},  // a dot in a folder is no extension
      {"x.tar.gz", "", "x.tar.gz", ".gz"},
      {"/data/", "/data/", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.Path), c.Folder) << c.Path;
    EXPECT_EQ(ExtractFileName(c.Path), c.Name) << c.Path;
    EXPECT_EQ(ExtractFileExt(c.Path), c.Ext) << c.Path;
  }
  // ChangeFileExt replaces the last extension or appends one if there is none, ignoring dots in
  // folders. An empty extension removes the old one.
  EXPECT_EQ(ChangeFileExt("a/b.kv", ".kvx"), "a/b.kvx");
  EXPECT_EQ(ChangeFileExt("a/b", ".qvs"), "a/b.qvs");
  EXPECT_EQ(ChangeFileExt("a.b/c", ".x"), "a.b/c.x");
  EXPECT_EQ(ChangeFileExt("a\\b.c\\d.kv", ""), "a\\b.c\\d");
  // A "/" is added only when the path ends in neither separator, and an empty path stays empty
  // rather than becoming "/".
  EXPECT_EQ(IncludeTrailingPathDelimiter("/data"), "/data/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/data/"), "/data/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("room\\"), "room\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");  // not the root folder
}

// Tab is kept, while other control bytes, including zero, are shown as <0xNN> with the byte in
// upper-case hex. A limit keeps that many bytes and appends "...".
TEST(ShownText, MarksControlCharactersAndCutsLongTexts) {
  EXPECT_EQ(ShownText("a\tb"), "a\tb");
  EXPECT_EQ(ShownText(std::string("a\0b\x1B", 4)), "a<0x00>b<0x1B>");
  EXPECT_EQ(ShownText("abcdef", 4), "abcd...");
  // C1 controls (a CSI is U+009B) are shown too; other characters above 127 stay.
  EXPECT_EQ(ShownText("x\xC2\x9B" "31m\xC2\xB0"), "x<0x9B>31m\xC2\xB0");
  // Never cuts a character in two.
  EXPECT_EQ(ShownText("ab\xC2\xB0"
                      "c",
                      3),
            "ab...");
}

}  // namespace
}  // namespace qvs
