/*
 * Tests the loading front that turns a logger data file into a TLoggerData record. It sniffs a
 * file's encoding from its first bytes and picks a reader by extension. It copies a legacy or
 * structured data set field by field, with clamping, text cuts and time-zone shifts, and reports
 * reader errors, CRC results, digests and a SHA-256 of the raw bytes. Most tests build a file from
 * a TLoggerDescription with the simulator, write it into a TTempFolder and load it with a fixed
 * now. Others fill a TKV6LoggerDataSet directly and call CopyDataSetIntoLoggerData.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "DataFilesTestSupport.h"
#include "Sha256sum.h"
#include "datafiles/LegacyReader.h"
#include "datafiles/StructuredSimulator.h"
#include "datafiles/LoadingFront.h"

namespace qvs {
namespace {

using sim::TLoggerDescription;
using test::TTempFolder;

// Detection goes by content, not extension: ".kvx" names only carry the XML or JSON cases. The
// legacy case needs the whole signature, matched with case. Five of its six bytes, a lower-case
// copy, a leading space or an empty file all give efUnknown.
TEST(DetectDataFileEncoding, LooksAtTheFirstBytes) {
  TTempFolder folder;
  struct Case {
    const char* Name;
    std::string Bytes;
    TKV6EncodingFormat Expected;
  };
  const Case cases[] = {
      {"a.kvx", "<?xml version=\"1.0\"?><KV6/>", efXML},
      {"b.kvx", "{\"SerialNumber\": 1}", efJSON},
      {"c.kv", "VELQOR\x08\x00", efLegacy},
      {"d.kv", "VELQO", efUnknown},
      {"e.kv", "velqor", efUnknown},
      {"f.txt", " <xml/>", efUnknown},
      {"g.kv", "", efUnknown},
  };
  for (const auto& c : cases) {
    const std::string path = folder.Write(c.Name, c.Bytes);
    EXPECT_EQ(DetectDataFileEncoding(path), c.Expected) << c.Name;
    // The two predicates are checked on every case so they stay consistent with
    // DetectDataFileEncoding rather than doing their own sniffing.
    EXPECT_EQ(IsLegacyDataFile(path), c.Expected == efLegacy) << c.Name;
    EXPECT_EQ(IsDataFile(path), c.Expected != efUnknown) << c.Name;
  }
  // A missing path and a directory both report efUnknown instead of throwing, so callers can probe
  // arbitrary paths.
  EXPECT_EQ(DetectDataFileEncoding(folder.File("missing.kv")), efUnknown);
  EXPECT_EQ(DetectDataFileEncoding(folder.Folder()), efUnknown);
  EXPECT_FALSE(IsDataFile(folder.Folder()));
}

// Only the final extension of the last path component counts, compared without case.
// "dir.kvx/x.kv" and "x.kvx.bak" are not structured, while "/a/b.Kvx" is.
TEST(LoadingFront, PicksTheReaderByTheExtension) {
  struct Case {
    const char* Name;
    bool Structured;
  };
  const Case cases[] = {{"x.kvx", true},   {"X.KVX", true},        {"dir.kvx/x.kv", false}, {"x.kv", false},
                        {"x.KV", false},   {"x.dat", false},       {"x", false},            {"x.kvx.bak", false},
                        {"/a/b.Kvx", true}};
  for (const auto& c : cases)
    EXPECT_EQ(std::string(DataFileFormatFor(c.Name).Extension) == ".kvx", c.Structured) << c.Name;
}

// A full round trip of a temperature and humidity legacy file. It has one calibration point that
// adds 0.25 at 5.0, and every header field is set so each copy can be checked.
TEST(LoadingFront, LegacyFileIsCopiedIntoTheLoggerData) {
  TTempFolder folder;
  TLoggerDescription d;
  d.Logging = sim::TLogging::TemperatureHumidity;
  d.SampleCount = 120;
  d.Temperature = sim::TSignal::Constant(5.0);
  d.Humidity = sim::TSignal::Constant(40.0);
  d.TemperaturePoints = {{5.0, 0.25}};
  d.Markers = {10, 10, 60};
  d.SerialNumber = sim::MakeSerialNumber(4, 123, 2);
  d.TSN = 321;
  d.OwnerName = "QA LAB";
  d.UserData = {"first line"};
  d.RefurbishCount = 2;
  d.ManufactureDate = EncodeDate(2023, 5, 1);
  d.RecalPeriodDays = 365;
  d.GraceDays = 30;
  d.StartDelaySeconds = 600;
  d.Channel1LowerLimit = 2;
  d.Channel1UpperLimit = 8;
  d.AlarmDelay = 3;
  // The space in the name shows FileName and DisplayFileName keep the bare name as written,
  // without the folder.
  const std::string path = folder.Write("cold room.kv", test::AsString(sim::BuildLegacyFile(d).Bytes));

  TLoggerData data;
  ASSERT_TRUE(LoadDataFileIntoLoggerData(path, data, test::TestNow())) << data.ErrorText;
  EXPECT_EQ(data.ErrorCode, 0);
  EXPECT_EQ(data.ErrorText, "");
  EXPECT_FALSE(data.CRCError);
  EXPECT_EQ(data.StatusByte1, 0);
  EXPECT_EQ(data.StatusByte2, 1);
  EXPECT_EQ(data.LoggerType, 3);
  // Family 1 follows from the second version number 2, per the mapping table checked in
  // CopyLimitsAndMapsItsTargets. The subtype 14 is the third number of version 3.2.14.0.
  EXPECT_EQ(data.HardwareFamilyCode, 1);
  EXPECT_EQ(data.LoggerSubType, 14);
  EXPECT_EQ(data.CombinedFirmwareNumber, 214);
  EXPECT_EQ(data.Version, (std::array<std::uint16_t, 4>{3, 2, 14, 0}));
  EXPECT_EQ(data.SerialNumber, d.SerialNumber);
  EXPECT_EQ(data.FormattedSerialNumber, SerialNumberText(d.SerialNumber));
  EXPECT_EQ(data.SoftwareVersion, (std::array<std::uint16_t, 4>{6, 12, 0, 0}));
  EXPECT_EQ(data.FileFormatRevision, 8);
  EXPECT_EQ(data.FileName, "cold room.kv");
  EXPECT_EQ(data.DisplayFileName, "cold room.kv");
  EXPECT_EQ(data.TripNumberText, "TSN 00000321");
  EXPECT_EQ(data.OwnerName, "QA LAB");
  // The refurbish count lands as the character '2', not the number 2.
  EXPECT_EQ(data.RefurbishCount, '2');
  EXPECT_EQ(data.RecalibrationFlagA, 3);  // stopped
  EXPECT_EQ(data.RecalibrationFlagB, 1);
  EXPECT_EQ(data.TotalSamples, 120);
  // Both channels are counted: 120 samples times 2 channels gives 240.
  EXPECT_EQ(data.SamplesLogged, 240);  // temperature and humidity
  EXPECT_EQ(data.LoggedParameter, 2);
  // Times are in days, so a one-minute period is 1/1440.
  EXPECT_NEAR(data.SamplePeriod, 1.0 / 1440, 1e-15);
  EXPECT_NEAR(data.StartDelay, 600 / 86400.0, 1e-15);
  // 600 s of start delay in two-second units is 600 / 2 = 300.
  EXPECT_EQ(data.StartDelayTwoSecondUnits, 300);
  EXPECT_EQ(data.Channel1AlarmDelay, 3);
  // The single AlarmDelay of the description feeds both channels.
  EXPECT_EQ(data.Channel2AlarmDelay, 3);
  EXPECT_EQ(data.Channel1LowerLimit, 2);
  EXPECT_EQ(data.Channel1UpperLimit, 8);
  EXPECT_EQ(data.TemperatureSensorLowerRange, -40);
  EXPECT_EQ(data.TemperatureSensorUpperRange, 125);
  EXPECT_EQ(data.RecalibrationGraceDays, 30);
  EXPECT_EQ(data.RecalibrationPeriodDays, 365);
  EXPECT_NEAR(data.RecalibrationBaseDate, EncodeDate(2023, 5, 1), 1e-9);  // TZ is UTC
  EXPECT_EQ(data.Resolution, 0.01);
  // Legacy times are local times of an unknown zone and stay as they are.
  EXPECT_NEAR(data.FirstSampleTime, d.FirstSampleTime, 1e-9);
  EXPECT_NEAR(data.LastSampleTime, d.FirstSampleTime + 119.0 / 1440, 1e-9);

  ASSERT_EQ(data.SampleSet.TemperatureSamples.Count(), 120);
  // The constant 5.0 plus the 0.25 calibration offset gives 5.25, compared at float precision.
  EXPECT_EQ(data.SampleSet.TemperatureSamples.Get(0), static_cast<float>(5.25));
  ASSERT_EQ(data.SampleSet.HumiditySamples.Count(), 120);
  EXPECT_EQ(data.SampleSet.HumiditySamples.Get(119), 40.0);
  ASSERT_EQ(data.SampleSet.MarkerEntries.Count(), 2);
  // Markers {10, 10, 60} collapse into two entries: the repeated 10 is packed with 2 and 60 with
  // 1.
  EXPECT_EQ(data.SampleSet.MarkerEntries.Entries[0], TMarkerList::Pack(2, 10));
  EXPECT_EQ(data.SampleSet.MarkerEntries.Entries[1], TMarkerList::Pack(1, 60));
}

// A forced CRC makes the load return false with CRCError and the text "CRC error". ErrorCode stays
// 0, and samples and serial number are still copied.
TEST(LoadingFront, AWrongCRCFailsTheLoadButKeepsTheData) {
  TTempFolder folder;
  TLoggerDescription d;
  d.SampleCount = 30;
  d.CRCOverride = 0x12345678;
  const std::string path = folder.Write("bad.kv", test::AsString(sim::BuildLegacyFile(d).Bytes));
  TLoggerData data;
  EXPECT_FALSE(LoadDataFileIntoLoggerData(path, data, test::TestNow()));
  EXPECT_TRUE(data.CRCError);
  EXPECT_EQ(data.ErrorText, "CRC error");
  EXPECT_EQ(data.ErrorCode, 0);
  EXPECT_EQ(data.SampleSet.TemperatureSamples.Count(), 30);
  EXPECT_EQ(data.SerialNumber, d.SerialNumber);
}

// Each rejection must clear any earlier samples, leave CRCError false and put the reader's code
// and message in ErrorCode and ErrorText. The code's generic text goes in SecondErrorText.
TEST(LoadingFront, ARejectedFileFailsWithTheReadersCodeAndMessage) {
  TTempFolder folder;
  TLoggerDescription d;
  d.MarkerCountOverride = 101;
  struct Case {
    std::string Path;
    std::int32_t Code;
    std::string Message;
  };
  // A ".dat" name and a name without extension still go to the legacy reader, so truncated or
  // empty content fails with "Unexpected EOF". A missing file reports the open exception with the
  // full path.
  const Case cases[] = {
      {folder.Write("markers.kv", test::AsString(sim::BuildLegacyFile(d).Bytes)), rcFileFormatError,
       "Invalid marker count (101)"},
      {folder.Write("short.dat", "VELQOR\x07"), rcErrorReadingFile, "Unexpected EOF"},
      {folder.Write("noext", ""), rcErrorReadingFile, "Unexpected EOF"},
      {folder.Folder() + "none.kv", rcErrorReadingFile,
       "Exception: Cannot open file \"" + folder.Folder() + "none.kv\". No such file or directory"},
  };
  for (const auto& c : cases) {
    TLoggerData data;
    data.SampleSet.TemperatureSamples.Add(1.0);  // anything from before is gone
    EXPECT_FALSE(LoadDataFileIntoLoggerData(c.Path, data, test::TestNow())) << c.Path;
    EXPECT_EQ(data.ErrorCode, c.Code) << c.Path;
    EXPECT_EQ(data.ErrorText, c.Message) << c.Path;
    EXPECT_EQ(data.SecondErrorText, ResultCodeText(static_cast<std::uint8_t>(c.Code)));
    EXPECT_EQ(data.SampleSet.TemperatureSamples.Count(), 0);
    EXPECT_FALSE(data.CRCError);
  }
}

// Out-of-range values are clamped to the width of their target. For example, a 2.0-day start delay
// is 172800 s, or 86400 two-second units, which clamps to 65535. Grace 300 clamps to 255, and a
// recalibration period of 70000 clamps to 65535.
TEST(LoadingFront, CopyLimitsAndMapsItsTargets) {
  TKV6LoggerDataSet ds;
  ds.LoggingMode = lgTemperatureHumidity;
  ds.SamplesLogged = 1000;
  ds.StartDelay = 2.0;
  ds.GracePeriod = 300;
  ds.RecalExpiryPeriod = 70000;
  ds.FirmwareVersion = TKV6VersionNumber::FromString("3.2.15.0");
  TLoggerData data;
  CopyDataSetIntoLoggerData(ds, data, test::TestNow());
  // Temperature and humidity doubles the count: 1000 becomes 2000.
  EXPECT_EQ(data.SamplesLogged, 2000);
  EXPECT_EQ(data.StartDelayTwoSecondUnits, 65535);
  EXPECT_EQ(data.RecalibrationGraceDays, 255);
  EXPECT_EQ(data.RecalibrationPeriodDays, 65535);
  EXPECT_EQ(data.LoggerType, 3);
  EXPECT_EQ(data.HardwareFamilyCode, 1);
  EXPECT_EQ(data.LoggerSubType, 15);
  EXPECT_EQ(data.CombinedFirmwareNumber, 215);
  // The default LoggerMode of a fresh data set lands in the unknown slot 4.
  EXPECT_EQ(data.RecalibrationFlagA, 4);  // unknown mode
  // The logger state in the older numbering, for every state (the expiry of a ready logger that was
  // never used counts its grace period; a logging one does not).
  const std::pair<TKV6LoggerMode, int> modes[] = {{lmReady, 0},   {lmStartDelay, 1}, {lmLogging, 2},
                                                  {lmStopped, 3}, {lmInvalid, 4},    {lmUnknown, 4}};
  for (const auto& [mode, flag] : modes) {
    ds.LoggerMode = mode;
    CopyDataSetIntoLoggerData(ds, data, test::TestNow());
    EXPECT_EQ(data.RecalibrationFlagA, flag) << int{mode};
  }
  // Resets the mode the loop left behind so the later checks run from the same state as the first
  // copy.
  ds.LoggerMode = lmUnknown;

  // Negative inputs clamp to 0 rather than wrapping. A humidity-only mode counts one channel, so
  // 1000 stays 1000.
  ds.StartDelay = -1;
  ds.GracePeriod = -3;
  ds.LoggingMode = lgHumidity;
  CopyDataSetIntoLoggerData(ds, data, test::TestNow());
  EXPECT_EQ(data.StartDelayTwoSecondUnits, 0);
  EXPECT_EQ(data.RecalibrationGraceDays, 0);
  EXPECT_EQ(data.SamplesLogged, 1000);
  EXPECT_EQ(data.LoggedParameter, 1);

  // Second firmware number to hardware family code. Numbers 4 and 7 map to 0.
  const std::pair<std::uint16_t, std::uint8_t> families[] = {{1, 1}, {2, 1}, {3, 3}, {4, 0}, {5, 2}, {6, 4}, {7, 0}};
  for (const auto& [number, family] : families) {
    ds.FirmwareVersion.Numbers[1] = number;
    CopyDataSetIntoLoggerData(ds, data, test::TestNow());
    EXPECT_EQ(data.HardwareFamilyCode, family) << number;
  }
}

// A direct copy throws ERangeError when a value cannot fit. A negative total sample count and a
// first version number of 300 are both rejected.
TEST(LoadingFront, ValuesThatDoNotFitFailTheLoad) {
  TKV6LoggerDataSet ds;
  TLoggerData data;
  ds.TotalSamples = -5;
  EXPECT_THROW(CopyDataSetIntoLoggerData(ds, data, test::TestNow()), ERangeError);
  ds.TotalSamples = 0;
  ds.FirmwareVersion = TKV6VersionNumber::FromString("300.0.0.0");
  EXPECT_THROW(CopyDataSetIntoLoggerData(ds, data, test::TestNow()), ERangeError);

  // Through the front: a lifetime counter beyond the signed range fails the load clearly.
  TTempFolder folder;
  TLoggerDescription d;
  // Read as signed 32 bits, 0x90000000 is 2415919104 - 4294967296 = -1879048192, the number quoted
  // in the error text.
  d.TotalSamples = 0x90000000u;
  const std::string path = folder.Write("counter.kv", test::AsString(sim::BuildLegacyFile(d).Bytes));
  EXPECT_FALSE(LoadDataFileIntoLoggerData(path, data, test::TestNow()));
  // Through the front the exception becomes rcFileFormatError with a "Value out of range" message,
  // and no samples are left.
  EXPECT_EQ(data.ErrorCode, rcFileFormatError);
  EXPECT_EQ(data.ErrorText, "Value out of range: total samples (-1879048192)");
  EXPECT_EQ(data.SampleSet.TemperatureSamples.Count(), 0);
}

// Texts are cut to their room in characters, not bytes. The 9-character owner name keeps 8 (9
// bytes, the first character being two), and 200 bytes of user data keep 159.
TEST(LoadingFront, TextsAreCutToTheirRoom) {
  TKV6LoggerDataSet ds;
  ds.OwnerName = "\xC3\xA9tiquette";  // 9 characters, the first two bytes long
  ds.UserData = std::string(200, 'u');
  TLoggerData data;
  CopyDataSetIntoLoggerData(ds, data, test::TestNow());
  EXPECT_EQ(data.OwnerName, "\xC3\xA9tiquett");
  EXPECT_EQ(data.UserData.size(), 159u);
}

// Universal times are moved by the PC's offset at "now". July in Berlin gives +2 h even for a
// January date. The recalibration base date instead uses LocalAtDate, the offset in force at that
// date.
TEST(LoadingFront, DatesPlusThePCOffsetAndLocalAtDate) {
  test::TScopedTimeZone tz("Europe/Berlin");
  TKV6LoggerDataSet ds;
  ds.UTCDateTimeFileLastSaved = EncodeDateTime(2024, 1, 5, 10, 0, 0);
  ds.UTCDateOfBuild = EncodeDateTime(2009, 1, 14, 3, 14, 32);
  ds.StartOnUTCDateTime = EncodeDateTime(2024, 2, 1, 0, 0, 0);
  ds.ManufactureUTCDate = EncodeDateTime(2023, 7, 1, 12, 0, 0);
  // A nonzero offset marks the logger's sample times as universal, so FirstSampleTime gets the +2
  // h shift too; legacy times are left alone.
  ds.TimeZoneOffsetSamplesRead = 1.0 / 24;  // a real offset: logger times are universal
  ds.LDSDateOfFirstSample = EncodeDateTime(2024, 3, 1, 8, 0, 0);
  TLoggerData data;
  const TDateTime summerNow = EncodeDateTime(2024, 7, 1, 12, 0, 0);  // the PC is on +2 h now
  CopyDataSetIntoLoggerData(ds, data, summerNow);
  EXPECT_NEAR(data.TimeFileLastSaved, ds.UTCDateTimeFileLastSaved + 2.0 / 24, 1e-9);
  EXPECT_NEAR(data.FirmwareBuildDate, ds.UTCDateOfBuild + 2.0 / 24, 1e-9);
  EXPECT_NEAR(data.ProgrammedStartTime, ds.StartOnUTCDateTime + 2.0 / 24, 1e-9);
  EXPECT_NEAR(data.FirstSampleTime, ds.LDSDateOfFirstSample + 2.0 / 24, 1e-9);
  EXPECT_NEAR(data.RecalibrationBaseDate, ds.ManufactureUTCDate + 2.0 / 24, 1e-9);  // summer at that date
  ds.ManufactureUTCDate = EncodeDateTime(2023, 12, 1, 12, 0, 0);
  CopyDataSetIntoLoggerData(ds, data, summerNow);
  EXPECT_NEAR(data.RecalibrationBaseDate, ds.ManufactureUTCDate + 1.0 / 24, 1e-9);  // winter at that date
}

// The front records the SHA-256 of every byte of the file it read, whatever the reader made of the
// bytes, and what the reader could tell of the file's integrity.
TEST(LoadingFront, RecordsTheFilesHashAndTheReadersIntegrityCheck) {
  TTempFolder folder;
  TLoggerDescription d;
  d.SampleCount = 60;
  const std::string legacy = test::AsString(sim::BuildLegacyFile(d).Bytes);
  auto badCRC = d;
  badCRC.CRCOverride = 0x12345678;
  // Writes a structured file of the given encoding and hash kind. ChangeBodyAfterDigest alters the
  // body after the digest is computed so the digest no longer matches.
  const auto structured = [&](const char* name, TKV6EncodingFormat encoding, TKV6HashFormat hash, bool changed) {
    TKVXWriteOptions o;
    o.Encoding = encoding;
    o.Hash = hash;
    o.ChangeBodyAfterDigest = changed;
    sim::WriteStructuredFile(d, o, folder.File(name));
    return folder.File(name);
  };
  struct Case {
    std::string Path;
    const char* Integrity;
  };
  const Case cases[] = {
      {folder.Write("good.kv", legacy), "CRC Passed"},
      {folder.Write("bad crc.kv", test::AsString(sim::BuildLegacyFile(badCRC).Bytes)), "CRC failed"},
      // Bytes beyond the largest meaningful legacy file are not parsed, but they are hashed.
      {folder.Write("long tail.kv", legacy + std::string(legacy::kMaxUsefulFileSize + 5000, 'x')), nullptr},
      {structured("digest.kvx", efXML, hfSHA256, false), "Digest OK (SHA256)"},
      {structured("changed.kvx", efJSON, hfSHA256, true), "File digest does not match (SHA256)"},
      {structured("test digest.kvx", efJSON, hfTest, false), "Digest OK (Test)"},
      {structured("no digest.kvx", efXML, hfNone, false), "No digest found"},
  };
  for (const Case& c : cases) {
    TLoggerData data;
    // The return value is ignored: hash and size are recorded even for loads that fail, like the
    // bad CRC case.
    LoadDataFileIntoLoggerData(c.Path, data, test::TestNow());
    EXPECT_EQ(data.SourceSHA256, test::Sha256sum(c.Path)) << c.Path;
    // SourceBytes is the whole file size, including a tail the reader never parsed.
    EXPECT_EQ(data.SourceBytes, static_cast<std::int64_t>(std::filesystem::file_size(c.Path))) << c.Path;
    if (c.Integrity) {
      EXPECT_EQ(data.IntegrityText, c.Integrity) << c.Path;
    }
  }
}

// A data set read again without hashing does not keep the hash of the read before.
TEST(LoadingFront, AReadWithoutHashingLeavesNoHashOfAnEarlierRead) {
  TTempFolder folder;
  TLoggerDescription d;
  d.SampleCount = 10;
  const std::string path = folder.Write("a.kv", test::AsString(sim::BuildLegacyFile(d).Bytes));
  TKV6LoggerDataSet ds;
  TKV6ResultCode result = rcUnknownError;
  std::string message;
  TDataFileReadOptions options;
  // Only this first read asks for hashing; the second passes default options.
  options.HashFile = true;
  LoadLegacyKVDataFileIntoLoggerDataSet(path, ds, result, message, test::TestNow(), options);
  ASSERT_EQ(result, rcOK) << message;
  EXPECT_EQ(ds.FileSHA256, test::Sha256sum(path));
  LoadLegacyKVDataFileIntoLoggerDataSet(path, ds, result, message, test::TestNow(), {});
  ASSERT_EQ(result, rcOK) << message;
  // The re-read clears both the digest text and the hashed byte count rather than keeping stale
  // values in the reused data set.
  EXPECT_EQ(ds.FileSHA256, "");
  EXPECT_EQ(ds.FileBytesHashed, 0u);
}

TEST(LocalAtDate, YearsOutsideTheRuleRangeUseTheRulesOf2004Or2020) {
  // Sao Paulo kept daylight saving (-2 h in January) from before 2004 until 2019 and had none in
  // 1980; the clamp applies the 2004 rules to 1980 and the 2020 rules (no daylight saving) to 2030.
  test::TScopedTimeZone tz("America/Sao_Paulo");
  struct Case {
    TDateTime Utc;
    double OffsetHours;
  };
  // The 2019 and 2020 January cases sit on each side of the end of daylight saving. 1980 and 2030
  // lie outside the rule range and take the 2004 and 2020 rules.
  const Case cases[] = {
      {EncodeDateTime(1980, 1, 15, 12, 0, 0), -2}, {EncodeDateTime(2015, 1, 15, 12, 0, 0), -2},
      {EncodeDateTime(2015, 7, 15, 12, 0, 0), -3}, {EncodeDateTime(2030, 1, 15, 12, 0, 0), -3},
      {EncodeDateTime(2019, 1, 15, 12, 0, 0), -2}, {EncodeDateTime(2020, 1, 15, 12, 0, 0), -3},
  };
  for (const auto& c : cases) EXPECT_NEAR(LocalAtDate(c.Utc), c.Utc + c.OffsetHours / 24, 1e-9) << c.Utc;
  // NaN passes through LocalAtDate as NaN instead of being shifted or rejected.
  EXPECT_TRUE(std::isnan(LocalAtDate(std::nan(""))));
}

}  // namespace
}  // namespace qvs
