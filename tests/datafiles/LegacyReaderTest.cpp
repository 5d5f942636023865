/*
 * Reads legacy logger files, mostly built by the simulator from a description, and checks the
 * decoded data set together with the exact result code and message. Most tests write the bytes
 * into a temporary folder and go through the file reader. Others call the byte reader directly
 * with a name and no file times. Small gives a base description that each test adjusts, and
 * ExpectOnlyTheFirstStep states what a refused read leaves behind. The cases cover versions 5 to
 * 8, calibration, format and count checks, truncation, CRC coverage, marker grouping, comments
 * from user fields, file times and file kinds that are refused.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "DataFilesTestSupport.h"
#include "Watchdog.h"
#include "datafiles/LoadingFront.h"
#include "core/CommaText.h"
#include "core/Format.h"

namespace qvs {
namespace {

using sim::TLoggerDescription;
using test::ReadBytes;
using test::ReadSimulated;
using test::TTempFolder;

// Fifty samples at one-minute spacing, starting at 21.0 and drifting 24 degrees a day, one an
// hour. Sample 49 therefore lies near 21 + 49/60 ≈ 21.82. Versions from 7 also log humidity,
// starting at 45.5.
TLoggerDescription Small(int version) {
  TLoggerDescription d;
  d.Version = version;
  d.SampleCount = 50;
  d.Temperature.Base = 21.0;
  d.Temperature.DriftPerDay = 24.0;  // one degree an hour
  if (version >= 7) {
    d.Logging = sim::TLogging::TemperatureHumidity;
    d.Humidity.Base = 45.5;
  }
  return d;
}

// What the reader leaves when it stops at a failure: only its first step.
void ExpectOnlyTheFirstStep(const test::TReadOutcome& o) {
  // These are the values a refused read leaves in place. A successful read later sets SourceKind,
  // samples, serial number and file name, so these fields tell where the reader stopped.
  EXPECT_EQ(o.DataSet.SourceKind, 0);
  EXPECT_EQ(o.DataSet.EncodingFormat, efLegacy);
  EXPECT_EQ(o.DataSet.HashFormat, hfNone);
  EXPECT_EQ(o.DataSet.CompressionFormat, cfNone);
  EXPECT_EQ(o.DataSet.EncryptionFormat, nfNone);
  EXPECT_TRUE(o.DataSet.Channels[0].Samples.empty());
  EXPECT_TRUE(o.DataSet.Markers.empty());
  EXPECT_EQ(o.DataSet.SerialNumber, 0u);
  EXPECT_TRUE(o.DataSet.FileName.empty());
}

// Each version runs in its own temporary folder, and SCOPED_TRACE names it in any failure.
TEST(LegacyReader, ReadsEveryVersionTheSimulatorWrites) {
  for (int version = 5; version <= 8; ++version) {
    SCOPED_TRACE(version);
    TTempFolder folder;
    const auto d = Small(version);
    const auto file = sim::BuildLegacyFile(d);
    const auto o = ReadBytes(folder, file.Bytes);
    ASSERT_EQ(o.Result, rcOK) << o.Message;
    EXPECT_EQ(o.Message, "");
    const auto& ds = o.DataSet;
    // A successful read sets SourceKind to 4 against the 0 of a refused one. It keeps the file's
    // own version while FileFormatRevision is 10 for every version read.
    EXPECT_EQ(ds.SourceKind, 4);
    EXPECT_EQ(ds.OriginalFileFormatRevision, version);
    EXPECT_EQ(ds.FileFormatRevision, 10);
    // Both the CRC and the checksum are stored in the file and recomputed by the reader; the
    // simulator's values must match all four fields.
    EXPECT_EQ(ds.DigestStatus, dsCRCPassed);
    EXPECT_EQ(ds.StoredCRC, file.CRC);
    EXPECT_EQ(ds.ComputedCRC, file.CRC);
    EXPECT_EQ(ds.StoredChecksum, file.Checksum);
    EXPECT_EQ(ds.ComputedChecksum, file.Checksum);
    EXPECT_EQ(ds.SerialNumber, d.SerialNumber);
    EXPECT_EQ(ds.FirmwareVersion.ToString(), "3.2.14.0");
    EXPECT_EQ(ds.SoftwareVersionCreated.ToString(), "6.12.0.0");
    EXPECT_EQ(ds.SoftwareVersionSaved.ToString(), "6.12.0.0");
    // FileName is the full path read from, and OriginalFileID copies it.
    EXPECT_EQ(ds.FileName, folder.File("logger.kv"));
    EXPECT_EQ(ds.OriginalFileID, ds.FileName);
    EXPECT_EQ(ds.LoggerMode, lmStopped);
    EXPECT_EQ(ds.SamplesLogged, 50);
    EXPECT_EQ(ds.EndSample, 50);
    EXPECT_EQ(ds.StartSample, 1);
    EXPECT_TRUE(ds.ShowGraphComments);
    // One minute is 1/1440 day, so the last of 50 samples lies 49/1440 day after the first.
    EXPECT_NEAR(ds.SamplePeriod, 1.0 / 1440, 1e-15);
    EXPECT_NEAR(ds.LDSDateOfFirstSample, d.FirstSampleTime, 1e-9);
    EXPECT_NEAR(ds.LDSDateOfLastSample, d.FirstSampleTime + 49.0 / 1440, 1e-9);
    EXPECT_NEAR(ds.LDSDateTimeSamplesRead, file.ReadTime, 1e-9);
    EXPECT_EQ(ds.TimeZoneOffsetSamplesRead, -23.0 / 24);
    EXPECT_EQ(ds.TimeZoneNameSamplesRead, "Unknown");
    ASSERT_EQ(ds.Channels[0].Samples.size(), 50u);
    // Each sample is the raw value divided by 100, compared exactly so no other scaling can slip
    // in.
    for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(ds.Channels[0].Samples[i], file.RawTemperature[i] / 100.0);
    // The 0.006 tolerance covers the simulator's rounding of raw values to hundredths.
    EXPECT_NEAR(ds.Channels[0].Samples[49], 21.0 + 49.0 / 60, 0.006);
    if (version >= 7) {
      ASSERT_EQ(ds.Channels[1].Samples.size(), 50u);
      EXPECT_EQ(ds.Channels[1].Samples[7], 45.5);
      EXPECT_EQ(ds.LoggingMode, lgTemperatureHumidity);
    } else {
      EXPECT_TRUE(ds.Channels[1].Samples.empty());
      EXPECT_EQ(ds.LoggingMode, lgTemperature);
    }
    EXPECT_FALSE(ds.MemoryImageText.empty());
  }
}

// The single temperature point adds 0.30 at 20.0, giving 20.30. The humidity point adds 1.0 to
// 104.5 even far from its 50.0, giving 105.5, which the reader limits to 105.0.
TEST(LegacyReader, SamplesAreCorrectedByTheCalibrationPoints) {
  TTempFolder folder;
  auto d = Small(8);
  d.Temperature = sim::TSignal::Constant(20.0);
  d.Humidity = sim::TSignal::Constant(104.5);
  d.TemperaturePoints = {{20.0, 0.30}};
  d.HumidityPoints = {{50.0, 1.0}};
  auto o = ReadSimulated(folder, d);
  ASSERT_EQ(o.Result, rcOK);
  EXPECT_NEAR(o.DataSet.Channels[0].Samples[0], 20.30, 1e-12);
  EXPECT_EQ(o.DataSet.Channels[1].Samples[0], 105.0);  // 105.5 limited

  // With a check word that does not match, the points are ignored and the raw values come through
  // unchanged.
  d.CheckWord = 1;  // does not match: no correction
  o = ReadSimulated(folder, d);
  ASSERT_EQ(o.Result, rcOK);
  EXPECT_EQ(o.DataSet.Channels[0].Samples[0], 20.0);
  EXPECT_EQ(o.DataSet.Channels[1].Samples[0], 104.5);
}

// Flipping bit 0x20 in any one of the first six bytes gives the same message form: all six bytes
// in lower-case hex, not just the wrong one. The second check changes two bytes and shows both.
TEST(LegacyReader, RefusesAWrongSpecifierShowingAllSixBytes) {
  TTempFolder folder;
  const auto good = sim::BuildLegacyFile(Small(8)).Bytes;
  for (std::size_t i = 0; i < 6; ++i) {
    auto bytes = good;
    bytes[i] = static_cast<std::uint8_t>(bytes[i] ^ 0x20);
    const auto o = ReadBytes(folder, bytes);
    EXPECT_EQ(o.Result, rcFileFormatError);
    char hex[13];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    EXPECT_EQ(o.Message, "Invalid file specifier (" + std::string(hex) + ")");
    ExpectOnlyTheFirstStep(o);
  }
  auto bytes = good;
  bytes[0] = 0x01;
  bytes[5] = 0xAB;
  EXPECT_EQ(ReadBytes(folder, bytes).Message, "Invalid file specifier (01454c514fab)");
}

// Each row changes one thing in the description and expects an exact result code and message. The
// limits are 100 markers and 32768 samples per channel, and no more samples than the logging
// memory holds.
TEST(LegacyReader, ContentChecksAndTheirMessages) {
  struct Case {
    const char* What;
    std::function<void(TLoggerDescription&)> Change;
    TKV6ResultCode Result;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {"version 4", [](TLoggerDescription& d) { d.Version = 4; }, rcFileFormatError, "File version not supported (4)"},
      {"version 9", [](TLoggerDescription& d) { d.Version = 9; }, rcFileFormatError, "File version not supported (9)"},
      {"101 markers", [](TLoggerDescription& d) { d.MarkerCountOverride = 101; }, rcFileFormatError,
       "Invalid marker count (101)"},
      {"65535 markers", [](TLoggerDescription& d) { d.MarkerCountOverride = 65535; }, rcFileFormatError,
       "Invalid marker count (65535)"},
      {"100 markers", [](TLoggerDescription& d) { d.Markers.assign(100, 3); }, rcOK, ""},
      {"32769 temperatures", [](TLoggerDescription& d) { d.TemperatureCountOverride = 32769; }, rcFileFormatError,
       "Invalid total temperature samples count (32769)"},
      {"temperatures beyond the memory",
       [](TLoggerDescription& d) {
         d.MemoryPages = 1;
         d.SampleCount = 2;
       },
       rcFileFormatError, "Total temperature samples (2) exceeds logging memory size (1)"},
      {"32769 humidities", [](TLoggerDescription& d) { d.HumidityCountOverride = 32769; }, rcFileFormatError,
       "Invalid total humidity samples count (32769)"},
      {"humidities beyond the memory",
       [](TLoggerDescription& d) {
         d.Logging = sim::TLogging::Humidity;
         d.MemoryPages = 1;
         d.SampleCount = 2;
       },
       rcFileFormatError, "Total humidity samples (2) exceeds logging memory size (1)"},
      {"more temperatures than the file has", [](TLoggerDescription& d) { d.TemperatureCountOverride = 51; },
       rcErrorReadingFile, "Unexpected EOF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TTempFolder folder;
    auto d = Small(8);
    c.Change(d);
    // The simulator refuses versions it cannot write: write a version 8 file and change its number.
    const int version = d.Version;
    if (version < 5 || version > 8) d.Version = 8;
    auto bytes = sim::BuildLegacyFile(d).Bytes;
    // Put16 writes the wanted version little-endian at offset 6, over the 8 the simulator wrote,
    // so versions 4 and 9 reach the reader.
    test::Put16(bytes, 6, static_cast<std::uint32_t>(version));
    const auto o = ReadBytes(folder, bytes);
    EXPECT_EQ(o.Result, c.Result);
    EXPECT_EQ(o.Message, c.Message);
    // A refused read must leave only the first step, as for a wrong specifier.
    if (c.Result != rcOK) ExpectOnlyTheFirstStep(o);
  }
}

// 32768 samples fill both channels of a version 7 file. Noise makes neighbouring values differ, so
// a sample read from the wrong place would show.
TEST(LegacyReader, FullSampleBuffersAreRead) {
  TTempFolder folder;
  auto d = Small(7);
  d.SampleCount = 32768;
  d.Temperature.NoiseStdDev = 0.1;
  const auto file = sim::BuildLegacyFile(d);
  const auto o = ReadBytes(folder, file.Bytes);
  ASSERT_EQ(o.Result, rcOK) << o.Message;
  EXPECT_GE(o.DataSet.LoggerCapacity, 32768);
  EXPECT_EQ(o.DataSet.Channels[0].Samples.size(), 32768u);
  EXPECT_EQ(o.DataSet.Channels[1].Samples.size(), 32768u);
  EXPECT_EQ(o.DataSet.Channels[0].Samples[32767], file.RawTemperature[32767] / 100.0);
  EXPECT_EQ(o.DataSet.DigestStatus, dsCRCPassed);
}

// Version 6 with no samples: one extra byte is a lone odd byte, so no sample is read. With 3
// samples the same byte is ignored and left out of the CRC, which still passes.
TEST(LegacyReader, OldVersionsTakeTheSamplesToTheEndOfTheFile) {
  TTempFolder folder;
  auto d = Small(6);
  d.SampleCount = 0;
  d.State = sim::TLoggerState::Stopped;
  auto bytes = sim::BuildLegacyFile(d).Bytes;
  bytes.push_back(0x7F);  // one byte after the marker block
  auto o = ReadBytes(folder, bytes);
  ASSERT_EQ(o.Result, rcOK) << o.Message;
  EXPECT_TRUE(o.DataSet.Channels[0].Samples.empty());

  d.SampleCount = 3;
  bytes = sim::BuildLegacyFile(d).Bytes;
  bytes.push_back(0x7F);  // an odd last byte is ignored, and outside the CRC
  o = ReadBytes(folder, bytes);
  ASSERT_EQ(o.Result, rcOK) << o.Message;
  EXPECT_EQ(o.DataSet.Channels[0].Samples.size(), 3u);
  EXPECT_EQ(o.DataSet.DigestStatus, dsCRCPassed);
}

// For versions 5 and 6 the sample count comes from the file's length at two bytes each. 32768
// samples plus an odd byte pass, and a second extra byte makes 32769, which is refused.
TEST(LegacyReader, OldVersionsWithMoreSamplesThanTheBufferAreRefused) {
  TTempFolder folder;
  for (int version : {5, 6}) {
    auto d = Small(version);
    d.SampleCount = 32768;
    auto bytes = sim::BuildLegacyFile(d).Bytes;
    EXPECT_EQ(ReadBytes(folder, bytes).Result, rcOK);
    bytes.push_back(1);  // 32768 samples and an odd byte: still fine
    EXPECT_EQ(ReadBytes(folder, bytes).Result, rcOK);
    bytes.push_back(2);
    auto o = ReadBytes(folder, bytes);
    EXPECT_EQ(o.Result, rcFileFormatError);
    EXPECT_EQ(o.Message, "Invalid total temperature samples count (32769)");
    // The message reports the count as computed, not capped: the bytes past a fixed offset per
    // version, halved.
    bytes.resize(bytes.size() + 200000, 0);  // far larger than anything the reader buffers
    o = ReadBytes(folder, bytes);
    EXPECT_EQ(o.Result, rcFileFormatError);
    EXPECT_EQ(o.Message, Format("Invalid total temperature samples count (%d)",
                                {static_cast<int>((bytes.size() - (version == 6 ? 5534 : 682)) / 2)}));
  }
}

// Every length from 0 to one byte short of the whole file, through the byte reader, must give
// "Unexpected EOF". Every 97th cut also checks that only the first step was taken.
TEST(LegacyReader, EveryTruncationIsAnUnexpectedEOF) {
  auto d = Small(8);
  d.SampleCount = 3;
  d.Markers = {1, 2};
  const auto bytes = sim::BuildLegacyFile(d).Bytes;
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    test::TReadOutcome o;
    const std::span<const std::uint8_t> cut(bytes.data(), n);
    LoadLegacyKVDataFromBytes(cut, n, "/cut.kv", {}, o.DataSet, o.Result, o.Message, test::TestNow());
    ASSERT_EQ(o.Result, rcErrorReadingFile) << "cut at " << n;
    ASSERT_EQ(o.Message, "Unexpected EOF") << "cut at " << n;
    if (n % 97 == 0) ExpectOnlyTheFirstStep(o);
  }
  // The same through files, cut inside the header, the second image, the fields and the samples.
  TTempFolder folder;
  // The same four cuts through the file reader, so the file path also reports truncation the same
  // way.
  for (std::size_t n : {std::size_t{10}, std::size_t{300}, std::size_t{2000}, bytes.size() - 1}) {
    const auto o = ReadBytes(folder, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_EQ(o.Result, rcErrorReadingFile) << n;
    EXPECT_EQ(o.Message, "Unexpected EOF") << n;
  }
}

// Ten samples take 20 bytes. Removing 5 leaves 15, which is 7 whole samples and an odd byte.
// Versions 5 and 6 keep those 7 and succeed, but the CRC fails because data is missing.
TEST(LegacyReader, VersionFiveAndSixCutInsideTheSamplesKeepWhatIsThere) {
  TTempFolder folder;
  auto d = Small(5);
  d.SampleCount = 10;
  auto bytes = sim::BuildLegacyFile(d).Bytes;
  bytes.erase(bytes.end() - 5, bytes.end());
  const auto o = ReadBytes(folder, bytes);
  ASSERT_EQ(o.Result, rcOK);
  EXPECT_EQ(o.DataSet.Channels[0].Samples.size(), 7u);
  EXPECT_EQ(o.DataSet.DigestStatus, dsCRCFailed);
}

// A missing path, a folder and an empty file each give a read error. The message carries the
// quoted path and the reason; the empty file gives "Unexpected EOF".
TEST(LegacyReader, FilesThatCannotBeReadGiveTheirReason) {
  TTempFolder folder;
  test::TReadOutcome o;
  LoadLegacyKVDataFileIntoLoggerDataSet(folder.File("missing.kv"), o.DataSet, o.Result, o.Message, test::TestNow());
  EXPECT_EQ(o.Result, rcErrorReadingFile);
  EXPECT_EQ(o.Message, "Exception: Cannot open file \"" + folder.File("missing.kv") + "\". No such file or directory");
  ExpectOnlyTheFirstStep(o);

  o = {};
  LoadLegacyKVDataFileIntoLoggerDataSet(folder.Folder(), o.DataSet, o.Result, o.Message, test::TestNow());
  EXPECT_EQ(o.Result, rcErrorReadingFile);
  EXPECT_EQ(o.Message, "Exception: Cannot open file \"" + folder.Folder() + "\". It is a folder, not a file");

  o = ReadBytes(folder, {}, "empty.kv");
  EXPECT_EQ(o.Result, rcErrorReadingFile);
  EXPECT_EQ(o.Message, "Unexpected EOF");
}

// A named pipe nobody writes to would block the open for ever, a terminal would wait for typing,
// and a device never ends: only regular files are read, each refused without blocking and with
// what the path is.
TEST(LegacyReader, NamedPipesDevicesAndFoldersAreRefusedWithoutBlocking) {
  TTempFolder folder;
  const test::TBlockingWatchdog watchdog;
  const struct {
    std::string Path;
    const char* Reason;
  } cases[] = {
      {folder.MakeFifo("pipe.kv"), "It is a named pipe, not a regular file"},
      {folder.Link("zero.kv", "/dev/zero"), "It is a character device, not a regular file"},
      {folder.Link("null.kv", "/dev/null"), "It is a character device, not a regular file"},
      {folder.Link("dir.kv", folder.Folder()), "It is a folder, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    test::TReadOutcome o;
    LoadLegacyKVDataFileIntoLoggerDataSet(c.Path, o.DataSet, o.Result, o.Message, test::TestNow());
    EXPECT_EQ(o.Result, rcErrorReadingFile);
    EXPECT_EQ(o.Message, "Exception: Cannot open file \"" + c.Path + "\". " + c.Reason);
    ExpectOnlyTheFirstStep(o);
    // The encoding check refuses the same paths and answers efUnknown.
    EXPECT_EQ(DetectDataFileEncoding(c.Path), efUnknown);
  }
  // Standard input as a data file: a terminal (it would wait for typing) or a pipe is refused;
  // when the tests' input is redirected from a regular file there is nothing to show.
  struct stat in {};
  // The test only runs when standard input is not a regular file. It matches the common tail of
  // the reason, because a terminal and a pipe give different kinds.
  if (::fstat(0, &in) == 0 && !S_ISREG(in.st_mode)) {
    test::TReadOutcome o;
    LoadLegacyKVDataFileIntoLoggerDataSet("/dev/stdin", o.DataSet, o.Result, o.Message, test::TestNow());
    EXPECT_EQ(o.Result, rcErrorReadingFile);
    EXPECT_NE(o.Message.find(", not a regular file"), std::string::npos) << o.Message;
  }
}

TEST(LegacyReader, AFileWithoutReadPermissionGivesItsReason) {
  // Root ignores permission bits, so the expected refusal could not happen.
  if (geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not stop reading";
  TTempFolder folder;
  test::TReadOutcome o;
  const std::string locked = folder.Write("locked.kv", test::AsString(sim::BuildLegacyFile(Small(8)).Bytes));
  // Mode 0 removes every permission, so the open fails with "Permission denied".
  chmod(locked.c_str(), 0);
  LoadLegacyKVDataFileIntoLoggerDataSet(locked, o.DataSet, o.Result, o.Message, test::TestNow());
  EXPECT_EQ(o.Result, rcErrorReadingFile);
  EXPECT_EQ(o.Message, "Exception: Cannot open file \"" + locked + "\". Permission denied");
}

// Each case flips one bit and reads again. The read always succeeds with all 50 samples, and only
// DigestStatus tells whether the byte lies inside the CRC.
TEST(LegacyReader, CRCCoversImagesMarkersCountsAndSamplesOnly) {
  TTempFolder folder;
  auto d = Small(8);
  d.UserFields = {{"Site", "Chamber 3"}};
  const auto file = sim::BuildLegacyFile(d);
  const auto& L = file.Layout;
  struct Case {
    const char* What;
    std::size_t Offset;
    TKV6DigestStatus Status;
  };
  // Bytes 4 to 7 of the second image lie outside the CRC and byte 8 inside. Changing the stored
  // CRC at offset 15 fails the comparison, while the checksum byte at 31 does not affect it.
  const Case cases[] = {
      {"header, unused part", 20, dsCRCPassed},
      {"header, checksum byte", 31, dsCRCPassed},
      {"field text", L.FieldTexts + 3, dsCRCPassed},
      {"field name", L.FieldNames + 1, dsCRCPassed},
      {"reserved block", L.FieldTexts + 650 + 100, dsCRCPassed},
      {"second image byte 4", L.SecondImage + 4, dsCRCPassed},
      {"second image byte 7", L.SecondImage + 7, dsCRCPassed},
      {"second image byte 8", L.SecondImage + 8, dsCRCFailed},
      {"first image", L.FirstImage + 20, dsCRCFailed},
      {"an unused marker slot", L.Markers + 150, dsCRCFailed},
      {"first temperature sample", L.TemperatureSamples, dsCRCFailed},
      {"last humidity sample", L.HumiditySamples + 99, dsCRCFailed},
      {"stored CRC", 15, dsCRCFailed},
  };
  for (const auto& c : cases) {
    auto bytes = file.Bytes;
    bytes[c.Offset] ^= 0x01;
    const auto o = ReadBytes(folder, bytes);
    ASSERT_EQ(o.Result, rcOK) << c.What;
    EXPECT_EQ(o.DataSet.DigestStatus, c.Status) << c.What;
    EXPECT_EQ(o.DataSet.Channels[0].Samples.size(), 50u) << c.What;  // read completely all the same
  }
}

TEST(LegacyReader, ConsecutiveMarksOnOneSampleAreOneEntry) {
  TTempFolder folder;
  auto d = Small(8);
  // Only neighbouring equal markers merge into one entry with a count. The 17 that follows the 40
  // starts a new entry.
  d.Markers = {17, 17, 17, 40, 17, 3, 3};
  const auto o = ReadSimulated(folder, d);
  ASSERT_EQ(o.Result, rcOK);
  const std::vector<TKV6MarkerEntry> expected = {{17, 3}, {40, 1}, {17, 1}, {3, 2}};
  EXPECT_EQ(o.DataSet.Markers, expected);
}

TEST(LegacyReader, OnlyTheCountedMarkersAreGrouped) {
  TTempFolder folder;
  auto d = Small(8);
  d.Markers = {5, 6, 7};
  // The count in the file limits how many markers are read, so the third one is ignored.
  d.MarkerCountOverride = 2;
  const auto o = ReadSimulated(folder, d);
  ASSERT_EQ(o.Result, rcOK);
  EXPECT_EQ(o.DataSet.Markers, (std::vector<TKV6MarkerEntry>{{5, 1}, {6, 1}}));
}

TEST(LegacyReader, CommentFromTheUserFields) {
  TTempFolder folder;
  auto d = Small(8);
  // Names and texts are trimmed. A nameless field gives its text alone. A field blank in both name
  // and text gives no line. Field1 or Field2 with an empty text gives none, while field3 in lower
  // case and Operator with a blank text stay as "name: ".
  d.UserFields = {{"Site", "Chamber 3"}, {"Field2", ""},  {"Operator", "  "}, {"", "free text"},
                  {" \t", "\x01"},       {"field3", ""},  {"  Batch ", " B-17 "}};
  const auto o = ReadSimulated(folder, d);
  ASSERT_EQ(o.Result, rcOK);
  ASSERT_EQ(o.DataSet.Comments.size(), 1u);
  const auto& c = o.DataSet.Comments[0];
  const std::vector<std::string> lines = {"Site: Chamber 3", "Operator: ", "free text", "field3: ", "Batch: B-17"};
  // The title is the first line and the text joins all lines as comma text. The position is fixed
  // at 10, 10. The times and value come from the first sample and the file's creation time.
  EXPECT_EQ(c.Title, "Site: Chamber 3");
  EXPECT_EQ(c.Text, ToCommaText(lines));
  EXPECT_FALSE(c.Locked || c.DateTimeEnable || c.ValueEnable);
  EXPECT_EQ(c.XPosition, 10);
  EXPECT_EQ(c.YPosition, 10);
  EXPECT_EQ(c.UTCDateTimeCreated, o.DataSet.UTCDateTimeFileCreated);
  EXPECT_EQ(c.UTCDateTimeEdited, 0);
  EXPECT_EQ(c.LDSDateTimePosition, o.DataSet.LDSDateOfFirstSample);
  EXPECT_EQ(c.ValuePosition, o.DataSet.GetSample(1, 1));
  EXPECT_TRUE(c.Author.empty() && c.Editor.empty());

  // When every field is dropped, no comment is added at all.
  d.UserFields = {{"Field1", ""}, {"  ", ""}};
  EXPECT_TRUE(ReadSimulated(folder, d).DataSet.Comments.empty());
}

// With humidity logged alone, the comment's value is the first humidity sample, 45.5.
TEST(LegacyReader, CommentValueComesFromTheLoggedChannel) {
  TTempFolder folder;
  auto d = Small(8);
  d.Logging = sim::TLogging::Humidity;
  d.UserFields = {{"Note", "humidity only"}};
  const auto o = ReadSimulated(folder, d);
  ASSERT_EQ(o.Result, rcOK);
  ASSERT_EQ(o.DataSet.Comments.size(), 1u);
  EXPECT_EQ(o.DataSet.Comments[0].ValuePosition, 45.5);
}

// Version 5 titles the comment with the first field's text and ignores its name.
TEST(LegacyReader, VersionFiveTakesTheFirstFieldText) {
  TTempFolder folder;
  auto d = Small(5);
  d.UserFields = {{"ignored name", "Calibration run 12"}};
  const auto o = ReadSimulated(folder, d);
  ASSERT_EQ(o.Result, rcOK);
  ASSERT_EQ(o.DataSet.Comments.size(), 1u);
  EXPECT_EQ(o.DataSet.Comments[0].Title, "Calibration run 12");
}

TEST(LegacyReader, FileTimesAndZones) {
  // A zone with a half-hour offset and no daylight saving, so an hour-only conversion would show.
  test::TScopedTimeZone tz("Asia/Kolkata");  // +5:30, no daylight saving
  TTempFolder folder;
  const auto file = sim::BuildLegacyFile(Small(8));
  const std::string path = folder.Write("times.kv", test::AsString(file.Bytes));
  const TDateTime written = EncodeDateTime(2023, 7, 4, 10, 0, 0);
  const time_t secs = static_cast<time_t>(std::llround(DateTimeToUnix(written)));
  const timespec times[2] = {{secs, 0}, {secs, 0}};
  // Sets both access and modification times to the chosen moment. The last-saved time must come
  // back as the same universal time.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  test::TReadOutcome o;
  LoadLegacyKVDataFileIntoLoggerDataSet(path, o.DataSet, o.Result, o.Message, test::TestNow());
  ASSERT_EQ(o.Result, rcOK);
  EXPECT_NEAR(o.DataSet.UTCDateTimeFileLastSaved, written, 1e-9);
  EXPECT_EQ(o.DataSet.TimezoneOffsetFileLastSaved, -22.0 / 24);
  EXPECT_EQ(o.DataSet.TimezoneNameFileLastSaved, "Unknown");
  EXPECT_EQ(o.DataSet.TimezoneNameFileCreated, "Unknown");
  // The creation time is the file system's birth time where it keeps one (then in universal time
  // with the PC zone's offset mark), else 0 with the unknown mark: which one is asked of the system.
  struct statx sx {};
  // STATX_BTIME in the returned mask tells whether this file system keeps a birth time; the
  // expectations follow that answer.
  ASSERT_EQ(::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx), 0);
  if (sx.stx_mask & STATX_BTIME) {
    const TDateTime born = UnixToDateTime(static_cast<double>(sx.stx_btime.tv_sec) + sx.stx_btime.tv_nsec / 1e9);
    EXPECT_NEAR(o.DataSet.UTCDateTimeFileCreated, born, 1e-9);
    EXPECT_EQ(o.DataSet.TimezoneOffsetFileCreated, -22.0 / 24);
  } else {
    EXPECT_EQ(o.DataSet.UTCDateTimeFileCreated, 0);
    EXPECT_EQ(o.DataSet.TimezoneOffsetFileCreated, -1.0);
  }
  EXPECT_EQ(o.DataSet.TimeZoneOffsetStarted, -23.0 / 24);
  EXPECT_EQ(o.DataSet.TimeZoneIDStarted, 0);

  // Bytes without file times.
  LoadLegacyKVDataFromBytes(file.Bytes, file.Bytes.size(), "/x/y.kv", {}, o.DataSet, o.Result, o.Message,
                            test::TestNow());
  ASSERT_EQ(o.Result, rcOK);
  EXPECT_EQ(o.DataSet.UTCDateTimeFileCreated, 0);
  EXPECT_EQ(o.DataSet.TimezoneOffsetFileCreated, -1.0);
  EXPECT_EQ(o.DataSet.UTCDateTimeFileLastSaved, 0);
  EXPECT_EQ(o.DataSet.TimezoneOffsetFileLastSaved, -23.0 / 24);
  EXPECT_EQ(o.DataSet.FileName, "/x/y.kv");
}

TEST(LegacyReader, FirmwareBuildNumberCountsQuarterDaysSince2010) {
  TTempFolder folder;
  struct Case {
    std::uint8_t Code;
    std::uint16_t Expected;
  };
  // 214 was built 2009-01-14, before 2010; the others earlier still or without a date.
  for (const auto& c : {Case{214, 0}, Case{150, 0}, Case{240, 0}}) {
    auto d = Small(8);
    d.FirmwareCode = c.Code;
    EXPECT_EQ(ReadSimulated(folder, d).DataSet.FirmwareBuildNumber, c.Expected) << int{c.Code};
  }
}

// The second read of the same path, now six bytes long, must fail and leave no markers, comments
// or samples from the first. So the reader clears a data set that is reused.
TEST(LegacyReader, ReusedDataSetKeepsNothingFromTheLastFile) {
  TTempFolder folder;
  auto d = Small(8);
  d.Markers = {4};
  d.UserFields = {{"A", "b"}};
  test::TReadOutcome o;
  const std::string path = folder.Write("a.kv", test::AsString(sim::BuildLegacyFile(d).Bytes));
  LoadLegacyKVDataFileIntoLoggerDataSet(path, o.DataSet, o.Result, o.Message, test::TestNow());
  ASSERT_EQ(o.Result, rcOK);
  folder.Write("a.kv", "VELQOR");
  LoadLegacyKVDataFileIntoLoggerDataSet(path, o.DataSet, o.Result, o.Message, test::TestNow());
  EXPECT_EQ(o.Result, rcErrorReadingFile);
  EXPECT_TRUE(o.DataSet.Markers.empty());
  EXPECT_TRUE(o.DataSet.Comments.empty());
  EXPECT_TRUE(o.DataSet.Channels[0].Samples.empty());
  EXPECT_EQ(o.DataSet.SourceKind, 0);
}

}  // namespace
}  // namespace qvs
