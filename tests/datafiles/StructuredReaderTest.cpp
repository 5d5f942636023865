/*
 * Checks the reader for structured data files in XML, compact JSON and formatted JSON, mostly
 * through LoadDataSetFromKVXFile and once through the generic loading front. Files come from
 * fixtures and from the simulator, whose options override, omit or damage single keys, or are
 * minimal texts built by XMLFile and JSONFile. The tests cover header defaults and clamping,
 * digest status under pass phrases, and the code and message of each failure. They also cover list
 * limits per encoding, file kind and size checks, agreement with legacy files of the same logger,
 * memory images, the yield callback, and the helpers that find element and digest text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>

#include "DataFilesTestSupport.h"
#include "datafiles/LoadingFront.h"
#include "datafiles/Protection.h"
#include "datafiles/StructuredReader.h"
#include "datafiles/StructuredSimulator.h"

namespace qvs {
namespace {

using test::TTempFolder;

// Collects what one load reports; Result starts as rcUnknownError so a path that never sets it
// shows up.
struct TKVXOutcome {
  TKV6LoggerDataSet DataSet;
  TKV6ResultCode Result = rcUnknownError;
  std::string Message;
};

TKVXOutcome ReadFile(const std::string& path, bool useUser = false, std::string_view user = "",
                     const TDataFileReadOptions& options = {}) {
  TKVXOutcome o;
  // The second argument is always empty here; useUser and user choose checking the digest under a
  // user pass phrase.
  LoadDataSetFromKVXFile(path, "", useUser, o.Message, o.Result, o.DataSet, user, options);
  return o;
}

// Writes the text under name, replacing any earlier file of that name, and loads it.
TKVXOutcome ReadText(const TTempFolder& folder, std::string_view text, const char* name = "logger.kvx") {
  return ReadFile(folder.Write(name, text));
}

// QVS_DATAFILES_TEST_DATA is the folder holding the fixture files.
std::string Fixture(const char* name) { return std::string(QVS_DATAFILES_TEST_DATA) + "/" + name; }

// A small but complete file in either encoding, from the simulator.
std::string Simulated(TKV6EncodingFormat encoding, const TKVXWriteOptions& extra = {}) {
  sim::TLoggerDescription d;
  d.SampleCount = 20;
  d.Logging = sim::TLogging::TemperatureHumidity;
  TKVXWriteOptions o = extra;
  // The encoding given here wins over any encoding in extra.
  o.Encoding = encoding;
  return sim::StructuredFileText(d, o);
}

// A minimal header around a body, for cases that need only one thing changed.
std::string XMLFile(const std::string& header, const std::string& body) {
  return "<KestovaDataFile><Header>" + header + "</Header><Body>" + body + "</Body></KestovaDataFile>";
}
// Names every format the reader needs before the Body: no hash, compression or encryption, so the
// body text is read as it stands.
const std::string kXMLFormats =
    "<EncodingFormat>XML</EncodingFormat><HashFormat>None</HashFormat>"
    "<CompressionFormat>None</CompressionFormat><EncryptionFormat>None</EncryptionFormat>";
std::string JSONFile(const std::string& header, const std::string& body) {
  return "{\"Header\":{" + header + "},\"Body\":{" + body + "}}";
}
const std::string kJSONFormats =
    "\"EncodingFormat\":\"JSON\",\"HashFormat\":\"None\",\"CompressionFormat\":\"None\",\"EncryptionFormat\":\"None\"";

TEST(StructuredReader, HandMadeXMLFileLoadsWhatItHolds) {
  const TKVXOutcome o = ReadFile(Fixture("xml_handmade_sha256.kvx"));
  ASSERT_EQ(o.Result, rcOK) << o.Message;
  const TKV6LoggerDataSet& ds = o.DataSet;
  // SourceKind is 3 for a loaded structured file; failed loads leave it 0, as the failure test
  // checks.
  EXPECT_EQ(ds.SourceKind, 3);
  EXPECT_EQ(ds.EncodingFormat, efXML);
  EXPECT_EQ(ds.HashFormat, hfSHA256);
  EXPECT_EQ(ds.CompressionFormat, cfZIP);
  EXPECT_EQ(ds.EncryptionFormat, nfTest);
  EXPECT_EQ(ds.DigestStatus, dsDigestOK);
  EXPECT_EQ(ds.SoftwareVersionSaved.ToString(), "6.20.1.0");
  EXPECT_EQ(ds.FileFormatRevision, 11);
  EXPECT_DOUBLE_EQ(ds.UTCDateTimeFileLastSaved, 45352.5);
  // Header keys that are absent take their defaults.
  EXPECT_DOUBLE_EQ(ds.TimezoneOffsetFileLastSaved, -1);
  EXPECT_DOUBLE_EQ(ds.GraphPixelsPerDay, 1024);
  EXPECT_DOUBLE_EQ(ds.GraphLoggedValueAtTop, 50);
  EXPECT_DOUBLE_EQ(ds.GraphPixelsPerLoggedValue, 76.8);

  EXPECT_EQ(ds.FirmwareVersion.ToString(), "3.2.14.0");
  EXPECT_EQ(ds.FirmwareBuildNumber, 1234);
  EXPECT_EQ(ds.SoftwareVersionCreated.ToString(), "6.12.0.0");
  EXPECT_EQ(ds.UserName, "J. Smith & Co");
  EXPECT_EQ(ds.SerialNumber, 268440166u);
  EXPECT_EQ(ds.LoggerType, ltTemperatureHumidity);
  EXPECT_EQ(ds.LoggerMode, lmInvalid) << "300 is limited to the largest value, 5";
  EXPECT_EQ(ds.OwnerName, "Laborato") << "the first 8 characters";
  EXPECT_EQ(ds.TSN, 42);
  EXPECT_EQ(ds.LoggerDescription, "Unknown");
  EXPECT_EQ(ds.TimeZoneNameSamplesRead, "unknown");
  EXPECT_EQ(ds.TimezoneNameFileCreated, "unknown");
  EXPECT_TRUE(ds.FactoryConfigOK);
  EXPECT_EQ(ds.FactoryResetNeeded, 3);
  EXPECT_EQ(ds.BatteryType, 1);
  EXPECT_EQ(ds.LoggerClass, lcPel1Pel3);

  ASSERT_EQ(ds.Comments.size(), 1u);
  EXPECT_EQ(ds.Comments[0].Title, "Door opened");
  EXPECT_EQ(ds.Comments[0].XPosition, 12);
  EXPECT_FALSE(ds.Comments[0].DateTimeEnable);
  EXPECT_TRUE(ds.Comments[0].ValueEnable) << "absent: true";

  const auto& t = ds.Channels[0];
  EXPECT_EQ(t.LoggedParameter, lpTemperature);
  EXPECT_EQ(t.SafeRangeStatus, srUnknown) << "-4 is limited to 0";
  EXPECT_EQ(t.TemperatureSensor, 13) << "absent: 13";
  EXPECT_EQ(t.HumiditySensor, 4) << "absent: 4";
  EXPECT_DOUBLE_EQ(t.LowerLimit, -10.5);
  EXPECT_EQ(t.AlarmDelay, 3);
  EXPECT_DOUBLE_EQ(t.Resolution, 1);
  ASSERT_EQ(t.CalibrationPoints.size(), 1u);
  EXPECT_DOUBLE_EQ(t.CalibrationPoints[0].Correction, 0.25);
  // Entries in document order whatever their names; leading blanks allowed; exponents read.
  EXPECT_EQ(t.Samples, (std::vector<double>{20.5, 21.5, 22, -1.25, 25}));
  const auto& h = ds.Channels[1];
  EXPECT_EQ(h.LoggedParameter, lpHumidity);
  EXPECT_EQ(h.TemperatureSensor, 6);
  EXPECT_EQ(h.HumiditySensor, 0);
  EXPECT_EQ(h.Samples, (std::vector<double>{50, 51.25, 49.75}));
  EXPECT_TRUE(ds.Channels[2].Samples.empty());
  ASSERT_EQ(ds.Markers.size(), 1u);
  EXPECT_EQ(ds.Markers[0], (TKV6MarkerEntry{2, 3}));

  // MetaData protected with ZIP and the "Test" encryption by an independent writer.
  EXPECT_EQ(ds.MemoryImageText.substr(0, 56),
            "0000  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f \r\n");
  // The second memory image follows a blank line, its bytes running down from ff.
  EXPECT_NE(ds.MemoryImageText.find("\r\n\r\n0000  ff fe fd fc"), std::string::npos);
}

TEST(StructuredReader, HandMadeJSONFilesLoadWhatTheyHold) {
  const TKVXOutcome c = ReadFile(Fixture("json_compact_test_digest.kvx"));
  ASSERT_EQ(c.Result, rcOK) << c.Message;
  EXPECT_EQ(c.DataSet.EncodingFormat, efJSON);
  EXPECT_EQ(c.DataSet.HashFormat, hfTest);
  EXPECT_EQ(c.DataSet.CompressionFormat, cfZIP) << "names are read without regard to case";
  // The file ends in a line feed: the digest text runs to the root's closing brace.
  EXPECT_EQ(c.DataSet.DigestStatus, dsDigestOK);
  EXPECT_EQ(c.DataSet.SerialNumber, 0x90000001u) << "the first of two members of one name counts";
  EXPECT_EQ(c.DataSet.UserData, "Line \"one\",Line two");
  EXPECT_EQ(c.DataSet.StartSample, 1);
  EXPECT_EQ(c.DataSet.Channels[0].Samples, (std::vector<double>{4, 4.25, -0.5}));
  EXPECT_DOUBLE_EQ(c.DataSet.Channels[0].Resolution, 0.1);
  EXPECT_EQ(c.DataSet.MemoryImageText, "") << "no MetaData";

  const std::string formatted = Fixture("json_formatted_lab_passphrase.kvx");
  const TKVXOutcome f = ReadFile(formatted);
  ASSERT_EQ(f.Result, rcOK) << f.Message;
  EXPECT_EQ(f.DataSet.EncodingFormat, efJSONFormatted);
  EXPECT_EQ(f.DataSet.DigestStatus, dsFileDigestDoesNotMatch) << "digested under the laboratory's pass phrase";
  EXPECT_EQ(f.DataSet.FactoryResetNeeded, 3) << "9 is limited to 3";
  EXPECT_DOUBLE_EQ(f.DataSet.GraphPixelsPerDay, 512);
  EXPECT_EQ(f.DataSet.Channels[0].LoggedParameter, lpNone);
  EXPECT_EQ(f.DataSet.Channels[1].Samples, (std::vector<double>{55.5, 56, 57.125}));
  EXPECT_DOUBLE_EQ(f.DataSet.Channels[1].CalibrationPoints.at(0).Correction, -1);
  // A user's pass phrase is padded to 32 characters, so a digest made under the phrase without the
  // padding does not match it.
  EXPECT_EQ(ReadFile(formatted, true, "Lab passphrase").DataSet.DigestStatus, dsFileDigestDoesNotMatchUserPassphrase);
}

TEST(StructuredReader, DigestStatusFollowsHashFormatAndPassPhrase) {
  TTempFolder folder;
  TKVXWriteOptions secret;
  secret.PassPhrase = "secret";
  // "secret" plus 26 blanks is 32 characters, the padded form of a user phrase.
  const std::string padded = "secret" + std::string(26, ' ');
  TKVXWriteOptions paddedPhrase;
  paddedPhrase.PassPhrase = padded;
  TKVXWriteOptions test;
  test.Hash = hfTest;
  TKVXWriteOptions none;
  none.Hash = hfNone;
  TKVXWriteOptions changed;
  changed.ChangeBodyAfterDigest = true;
  TKVXWriteOptions unknownHash;
  unknownHash.RawValues["HashFormat"] = "SHA512";
  TKVXWriteOptions shortDigest;
  shortDigest.RawValues["Digest"] = "0123456789";
  TKVXWriteOptions noHashButDigest;
  noHashButDigest.RawValues["Digest"] = "  ";
  struct Case {
    const char* Name;
    TKVXWriteOptions Options;
    bool UseUser;
    std::string User;
    TKV6HashFormat Hash;
    TKV6DigestStatus Status;
  };
  // "  secret " matches the padded phrase, so surrounding blanks are dropped before padding.
  // "Secret" shows case counts, and an all-blank phrase counts as none given. A blank Digest under
  // hfNone still means no digest, and an unknown hash name leaves the status unknown. Ten digits
  // fill only part of the digest, so it does not match.
  const Case cases[] = {
      {"empty phrase", {}, false, "", hfSHA256, dsDigestOK},
      {"other phrase", secret, false, "", hfSHA256, dsFileDigestDoesNotMatch},
      {"user phrase matches", paddedPhrase, true, "  secret ", hfSHA256, dsDigestOK},
      {"user phrase differs", paddedPhrase, true, "Secret", hfSHA256, dsFileDigestDoesNotMatchUserPassphrase},
      {"blank user phrase", paddedPhrase, true, "   ", hfSHA256, dsLocalPassphraseNotSpecified},
      {"test digest", test, false, "", hfTest, dsDigestOK},
      {"no digest", none, false, "", hfNone, dsNoDigestFound},
      {"blank digest", noHashButDigest, false, "", hfNone, dsNoDigestFound},
      {"body changed", changed, false, "", hfSHA256, dsFileDigestDoesNotMatch},
      {"unknown hash", unknownHash, false, "", hfUnknown, dsUnknown},
      {"digest of 10 digits", shortDigest, false, "", hfSHA256, dsFileDigestDoesNotMatch},
  };
  // Every case runs in all three encodings, rewriting the same file each time.
  for (auto encoding : {efXML, efJSON, efJSONFormatted}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(EncodingFormatText(encoding) + ": " + c.Name);
      const std::string path = folder.Write("digest.kvx", Simulated(encoding, c.Options));
      const TKVXOutcome o = ReadFile(path, c.UseUser, c.User);
      ASSERT_EQ(o.Result, rcOK) << o.Message;
      EXPECT_EQ(o.DataSet.HashFormat, c.Hash);
      EXPECT_EQ(o.DataSet.DigestStatus, c.Status);
    }
  }
}

TEST(StructuredReader, FailuresGiveTheirResultCodeAndMessage) {
  TTempFolder folder;
  TKVXWriteOptions noCompression;
  noCompression.OmitKeys = {"CompressionFormat"};
  TKVXWriteOptions lzma;
  lzma.RawValues["CompressionFormat"] = "LZMA";
  TKVXWriteOptions des;
  des.RawValues["EncryptionFormat"] = "DES";
  TKVXWriteOptions alarmDelay;
  alarmDelay.RawValues["AlarmDelay"] = "300";
  TKVXWriteOptions buildNumber;
  buildNumber.RawValues["FirmwareBuildNumber"] = "65536";
  TKVXWriteOptions zoneID;
  zoneID.RawValues["TimeZoneIDStarted"] = "-1";
  TKVXWriteOptions serialText;
  serialText.RawValues["SerialNumber"] = "\"abc\"";
  TKVXWriteOptions realText;
  realText.RawValues["SamplePeriod"] = "\"one minute\"";
  TKVXWriteOptions hugeInteger;
  hugeInteger.RawValues["TotalSamples"] = "99999999999";
  struct Case {
    const char* Name;
    std::string Text;
    TKV6ResultCode Result;
    std::string Message;
  };
  // A legacy binary file, the wrong kind for this reader.
  const std::string legacy = test::AsString(sim::BuildLegacyFile({}).Bytes);
  // 100 nested arrays go past the JSON parser's depth limit.
  std::string deepJSON = "{\"Header\":" + std::string(100, '[') + std::string(100, ']') + "}";
  // An empty Message in a case only requires that some message is given.
  const Case cases[] = {
      {"empty", "", rcFileIsEmpty, "File is empty: logger.kvx"},
      {"legacy bytes", legacy, rcFileFormatError, "KVX Kestova data file expected: logger.kvx"},
      {"text", "Hello", rcFileFormatError, "Unable to determine file encoding format in file logger.kvx"},
      {"one byte", "<", rcErrorLoadingDataFile, "XML error: Could not determine tag type at offset 0"},
      {"XML cut short", Simulated(efXML).substr(0, 900), rcErrorLoadingDataFile, ""},
      {"JSON cut short", Simulated(efJSON).substr(0, 900), rcErrorLoadingDataFile, ""},
      {"not JSON", "{nope}", rcErrorLoadingDataFile, ""},
      {"deep JSON", deepJSON, rcErrorLoadingDataFile,
       "JSON error: The JSON document was too deep (too many nested objects and arrays)"},
      {"other root", "<Other/>", rcErrorLoadingDataFile, "Root node not found"},
      {"JSON without header", "{\"Body\":1}", rcErrorLoadingDataFile, "Header not found"},
      {"no header", "<KestovaDataFile/>", rcErrorLoadingDataFile, "Header not found"},
      {"no compression", Simulated(efXML, noCompression), rcErrorLoadingDataFile,
       "Node not found: \"CompressionFormat\""},
      {"unknown compression", Simulated(efJSON, lzma), rcErrorLoadingDataFile, "Unknown compression format: LZMA"},
      {"unknown encryption", Simulated(efXML, des), rcErrorLoadingDataFile, "Unknown encryption format: DES"},
      {"no body", "<KestovaDataFile><Header>" + kXMLFormats + "</Header></KestovaDataFile>", rcErrorLoadingDataFile,
       "Body not found"},
      {"JSON without Body text", "{\"Header\":{" + kJSONFormats + "}}", rcErrorLoadingDataFile,
       "The text \"Body\": is not in the file"},
      {"JSON body not an object", "{\"Header\":{" + kJSONFormats + "},\"Body\":1}", rcErrorLoadingDataFile,
       "Body not found"},
      {"alarm delay 300", Simulated(efXML, alarmDelay), rcException,
       "Exception (Range check error: AlarmDelay is 300, not 0..255) loading file"},
      {"build number 65536", Simulated(efJSON, buildNumber), rcException,
       "Exception (Range check error: FirmwareBuildNumber is 65536, not 0..65535) loading file"},
      {"zone ID -1", Simulated(efXML, zoneID), rcException,
       "Exception (Range check error: TimeZoneIDStarted is -1, not 0..255) loading file"},
      {"text for an integer", Simulated(efJSON, serialText), rcException,
       "Exception (SerialNumber is not an integer) loading file"},
      {"text for a real", Simulated(efJSONFormatted, realText), rcException,
       "Exception (SamplePeriod is not a number) loading file"},
      {"integer beyond 32 bits", Simulated(efJSON, hugeInteger), rcException,
       "Exception (Range check error: TotalSamples is 99999999999, not -2147483648..2147483647) loading file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TKVXOutcome o = ReadText(folder, c.Text);
    EXPECT_EQ(o.Result, c.Result) << o.Message;
    if (!c.Message.empty()) EXPECT_EQ(o.Message, c.Message);
    else EXPECT_FALSE(o.Message.empty());
    // SourceKind stays 0 on every failure, so nothing marks the data set as loaded.
    EXPECT_EQ(o.DataSet.SourceKind, 0);
  }
  // A missing file gets the same code as an empty one, but its own message.
  const TKVXOutcome missing = ReadFile(folder.File("missing.kvx"));
  EXPECT_EQ(missing.Result, rcFileIsEmpty);
  EXPECT_EQ(missing.Message, "File not found: missing.kvx");
}

TEST(StructuredReader, XMLValuesThatDoNotReadTakeTheirRules) {
  TTempFolder folder;
  // Each value probes one rule: trailing junk, more than 32 bits, a comma decimal, text, a leading
  // blank, a plus sign, true and 2 as booleans, a negative type, and a version part that is not a
  // number.
  const std::string body =
      "<SerialNumber>12x</SerialNumber><TotalSamples>99999999999</TotalSamples><SamplePeriod>1,5</SamplePeriod>"
      "<TimeZoneOffsetSamplesRead>abc</TimeZoneOffsetSamplesRead><BatteryCapacityAH> 2.5</BatteryCapacityAH>"
      "<GracePeriod>+7</GracePeriod><Locked>true</Locked><Full>2</Full><LoggerType>-3</LoggerType>"
      "<FirmwareVersion>3.x.1</FirmwareVersion>";
  const TKVXOutcome o = ReadText(folder, XMLFile(kXMLFormats, body));
  ASSERT_EQ(o.Result, rcOK) << o.Message;
  EXPECT_EQ(o.DataSet.SerialNumber, 0u) << "an unreadable integer is 0";
  EXPECT_EQ(o.DataSet.TotalSamples, 0) << "beyond 32 bits is unreadable";
  EXPECT_EQ(o.DataSet.SamplePeriod, 0) << "a comma is not the decimal separator: the default";
  EXPECT_EQ(o.DataSet.TimeZoneOffsetSamplesRead, -1) << "unreadable: the default";
  EXPECT_EQ(o.DataSet.BatteryCapacityAH, 2.5);
  EXPECT_EQ(o.DataSet.GracePeriod, 7);
  EXPECT_TRUE(o.DataSet.Locked);
  EXPECT_TRUE(o.DataSet.Full);
  EXPECT_EQ(o.DataSet.LoggerType, ltTemperature);
  // Version parts from the first unreadable one on become 0.
  EXPECT_EQ(o.DataSet.FirmwareVersion.ToString(), "3.0.0.0");
}

TEST(StructuredReader, SamplesThatAreNotNumbersRefuseTheFile) {
  TTempFolder folder;
  const std::string xml = XMLFile(kXMLFormats,
                                  "<Channels><Channel><LoggedSamples><S>20.5</S><S>20,5</S></LoggedSamples>"
                                  "</Channel></Channels>");
  const TKVXOutcome x = ReadText(folder, xml);
  EXPECT_EQ(x.Result, rcErrorLoadingDataFile);
  EXPECT_EQ(x.Message, "Sample 2 of channel 1 is not a number: \"20,5\"");
  // A trailing blank, nan, inf, an overflowing 1e999 and an empty sample are each refused,
  // although a leading blank is allowed.
  for (const char* sample : {"20.5 ", "nan", "inf", "1e999", ""}) {
    const TKVXOutcome o = ReadText(
        folder, XMLFile(kXMLFormats, std::string("<Channels><Channel><LoggedSamples><S>") + sample +
                                         "</S></LoggedSamples></Channel></Channels>"));
    EXPECT_EQ(o.Result, rcErrorLoadingDataFile) << sample;
  }
  const TKVXOutcome j =
      ReadText(folder, JSONFile(kJSONFormats, "\"Channels\":[{\"Samples\":[1,\"2\"]}]"));
  // In JSON a string sample raises an exception rather than a loading error.
  EXPECT_EQ(j.Result, rcException);
  EXPECT_EQ(j.Message, "Exception (Sample 2 of channel 1 is not a number) loading file");
}

TEST(StructuredReader, ChannelAndListLimitsDifferByEncoding) {
  TTempFolder folder;
  std::string xmlChannels, jsonChannels;
  for (int k = 1; k <= 9; ++k) {
    xmlChannels += "<Channel><LoggedSamples><S>" + std::to_string(k) + "</S></LoggedSamples></Channel>";
    jsonChannels += std::string(k > 1 ? "," : "") + "{\"Samples\":[" + std::to_string(k) + "]}";
  }
  // Nine XML channels raise a range error after the first eight are read, and those eight stay in
  // the data set.
  const TKVXOutcome x = ReadText(folder, XMLFile(kXMLFormats, "<Channels>" + xmlChannels + "</Channels>"));
  EXPECT_EQ(x.Result, rcException);
  EXPECT_EQ(x.Message, "Exception (Range check error: 9 channels, at most 8) loading file");
  EXPECT_EQ(x.DataSet.Channels[7].Samples, std::vector<double>{8}) << "what was read before stays";
  const TKVXOutcome j = ReadText(folder, JSONFile(kJSONFormats, "\"Channels\":[" + jsonChannels + "]"));
  ASSERT_EQ(j.Result, rcOK) << "JSON ignores the entries after the eighth";
  EXPECT_EQ(j.DataSet.Channels[7].Samples, std::vector<double>{8});

  std::string samples = "0";
  // kMaxJSONSamples ones after a leading 0 make one sample too many: 131073.
  for (std::size_t i = 1; i <= kvx::kMaxJSONSamples; ++i) samples += ",1";
  const TKVXOutcome many = ReadText(folder, JSONFile(kJSONFormats, "\"Channels\":[{\"Samples\":[" + samples + "]}]"));
  EXPECT_EQ(many.Result, rcErrorLoadingDataFile);
  EXPECT_EQ(many.Message, "Channel 1 holds 131073 samples; at most 131072 can be read");
  std::string points;
  // Eleven calibration points in the second channel, one past the JSON limit of ten; the first
  // channel is an empty object.
  for (int i = 0; i < 11; ++i) points += std::string(i ? "," : "") + "{\"Value\":" + std::to_string(i) + "}";
  const TKVXOutcome manyPoints =
      ReadText(folder, JSONFile(kJSONFormats, "\"Channels\":[{},{\"CalibrationPoints\":[" + points + "]}]"));
  EXPECT_EQ(manyPoints.Result, rcErrorLoadingDataFile);
  EXPECT_EQ(manyPoints.Message, "Channel 2 holds 11 calibration points; at most 10 can be read");
  // The XML reader has no list limits.
  std::string xmlPoints;
  for (int i = 0; i < 11; ++i) xmlPoints += "<P><Value>" + std::to_string(i) + "</Value></P>";
  const TKVXOutcome xmlMany = ReadText(
      folder, XMLFile(kXMLFormats, "<Channels><Channel><CalibrationPoints>" + xmlPoints +
                                       "</CalibrationPoints></Channel></Channels>"));
  ASSERT_EQ(xmlMany.Result, rcOK) << xmlMany.Message;
  EXPECT_EQ(xmlMany.DataSet.Channels[0].CalibrationPoints.size(), 11u);
}

TEST(StructuredReader, OnlyRegularFilesWithinTheSizeLimitAreRead) {
  TTempFolder folder;
  std::filesystem::create_directory(folder.File("folder.kvx"));
  const TKVXOutcome dir = ReadFile(folder.File("folder.kvx"));
  EXPECT_EQ(dir.Result, rcErrorLoadingDataFile);
  EXPECT_EQ(dir.Message, "folder.kvx: It is a folder, not a file");
  ASSERT_EQ(mkfifo(folder.File("pipe.kvx").c_str(), 0600), 0);
  const TKVXOutcome pipe = ReadFile(folder.File("pipe.kvx"));
  EXPECT_EQ(pipe.Result, rcErrorLoadingDataFile);
  EXPECT_EQ(pipe.Message, "pipe.kvx: It is a named pipe, not a regular file");
  const std::string big = folder.File("big.kvx");
  {
    std::ofstream out(big);
    out << "{";
  }
  // resize_file extends the file past kMaxFileSize without writing content, so the size check
  // alone must refuse it.
  std::filesystem::resize_file(big, kvx::kMaxFileSize + 1);
  const TKVXOutcome large = ReadFile(big);
  EXPECT_EQ(large.Result, rcErrorLoadingDataFile);
  EXPECT_EQ(large.Message, "File too large: big.kvx (at most 128 MB)");
}

TEST(StructuredReader, SimulatedFilesLoadLikeTheLegacyFileOfTheSameLogger) {
  TTempFolder folder;
  sim::TLoggerDescription d;
  d.Logging = sim::TLogging::TemperatureHumidity;
  d.Temperature.NoiseStdDev = 0.05;
  d.Humidity.NoiseStdDev = 0.3;
  d.TemperaturePoints = {{0, 0.1}, {40, -0.2}};
  d.HumidityPoints = {{50, 1.5}};
  d.Markers = {5, 5, 9};
  d.UserFields = {{"Site", "Lab 2"}};
  d.OwnerName = "QA";
  d.ManufactureDate = EncodeDate(2023, 5, 1);
  d.RecalPeriodDays = 365;
  d.GraceDays = 30;
  const std::string legacyPath = folder.File("logger.kv");
  // The same description is written once as a legacy file, whose load is the baseline for every
  // encoding below.
  sim::WriteLegacyFile(d, legacyPath);
  TLoggerData legacy;
  ASSERT_TRUE(LoadDataFileIntoLoggerData(legacyPath, legacy, test::TestNow())) << legacy.ErrorText;

  for (auto encoding : {efXML, efJSON, efJSONFormatted}) {
    SCOPED_TRACE(EncodingFormatText(encoding));
    TKVXWriteOptions o;
    o.Encoding = encoding;
    const std::string path = folder.File("logger.kvx");
    // Each encoding overwrites logger.kvx. Loading it through the front must give the legacy
    // load's samples, markers and header fields.
    sim::WriteStructuredFile(d, o, path);
    TLoggerData s;
    ASSERT_TRUE(LoadDataFileIntoLoggerData(path, s, test::TestNow())) << s.ErrorText;
    EXPECT_EQ(s.SampleSet.TemperatureSamples.Values, legacy.SampleSet.TemperatureSamples.Values);
    EXPECT_EQ(s.SampleSet.HumiditySamples.Values, legacy.SampleSet.HumiditySamples.Values);
    EXPECT_EQ(s.SampleSet.MarkerEntries.Entries, legacy.SampleSet.MarkerEntries.Entries);
    EXPECT_EQ(s.SampleSet.TemperatureSamples.Count(), 1440);
    EXPECT_EQ(s.FileName, "logger.kvx");
// Compares one field and names it in the failure message.
#define QVS_SAME(field) EXPECT_EQ(s.field, legacy.field) << #field
    QVS_SAME(SerialNumber);
    QVS_SAME(FormattedSerialNumber);
    QVS_SAME(Version);
    QVS_SAME(LoggerType);
    QVS_SAME(HardwareFamilyCode);
    QVS_SAME(CombinedFirmwareNumber);
    QVS_SAME(SoftwareVersion);
    QVS_SAME(FileFormatRevision);
    QVS_SAME(TripNumberText);
    QVS_SAME(OwnerName);
    QVS_SAME(RecalibrationFlagA);
    QVS_SAME(TotalSamples);
    QVS_SAME(FirstSampleTime);
    QVS_SAME(LastSampleTime);
    QVS_SAME(TimeSamplesRead);
    QVS_SAME(TimeLoggingStarted);
    QVS_SAME(ActivationDate);
    QVS_SAME(RecalibrationBaseDate);
    QVS_SAME(SamplesLogged);
    QVS_SAME(SampleCapacity);
    QVS_SAME(SamplePeriod);
    QVS_SAME(StartDelay);
    QVS_SAME(LoggedParameter);
    QVS_SAME(Channel1UpperLimit);
    QVS_SAME(Channel1LowerLimit);
    QVS_SAME(Channel2UpperLimit);
    QVS_SAME(Channel2LowerLimit);
    QVS_SAME(UserData);
    QVS_SAME(TemperatureSensorLowerRange);
    QVS_SAME(TemperatureSensorUpperRange);
    QVS_SAME(RecalibrationGraceDays);
    QVS_SAME(RecalibrationPeriodDays);
    QVS_SAME(CRCError);
#undef QVS_SAME
  }
}

TEST(StructuredReader, MemoryImagesOfSimulatedFilesAreTheLegacyImages) {
  TTempFolder folder;
  sim::TLoggerDescription d;
  d.SampleCount = 10;
  TKV6LoggerDataSet legacy;
  TKV6ResultCode result = rcUnknownError;
  std::string message;
  LoadLegacyKVDataFileIntoLoggerDataSet(folder.Write("l.kv", test::AsString(sim::BuildLegacyFile(d).Bytes)), legacy,
                                        result, message, test::TestNow());
  ASSERT_EQ(result, rcOK);
  EXPECT_FALSE(legacy.MetaData.empty());
  // The legacy file's MetaData, decoded with ZIP and AES-256, must list exactly the memory image
  // text the legacy loader made.
  EXPECT_EQ(MemoryImageTextFromMetaData(legacy.MetaData, legacy.LoggerClass, cfZIP, nfAES256),
            legacy.MemoryImageText);

  // Three protections of the same images must all decode to the legacy listing.
  for (auto protection : {sim::TMetaDataProtection{cfZIP, nfAES256}, sim::TMetaDataProtection{cfNone, nfTest},
                          sim::TMetaDataProtection{cfZIP, nfNone}}) {
    const std::string path = folder.File("s.kvx");
    sim::WriteStructuredFile(d, {}, path, protection);
    const TKVXOutcome o = ReadFile(path);
    ASSERT_EQ(o.Result, rcOK) << o.Message;
    EXPECT_EQ(o.DataSet.MemoryImageText, legacy.MemoryImageText);
    // Asked for nothing about the images, the reader leaves them alone.
    TDataFileReadOptions none;
    none.MemoryImages = false;
    EXPECT_EQ(ReadFile(path, false, "", none).DataSet.MemoryImageText, "");
  }
  // MetaData that does not decode leaves the file readable and says why.
  TKVXWriteOptions damaged;
  // Valid Base64, but far too short to hold encrypted data.
  damaged.RawValues["MetaData"] = "AAAA";
  const TKVXOutcome o = ReadText(folder, Simulated(efXML, damaged));
  ASSERT_EQ(o.Result, rcOK) << o.Message;
  EXPECT_EQ(o.DataSet.MemoryImageText, "MetaData could not be decoded: encrypted data is too short\r\n");
}

TEST(StructuredReader, YieldsToPendingInputEveryThreeHundredSamples) {
  TTempFolder folder;
  sim::TLoggerDescription d;
  d.SampleCount = 1000;
  d.Logging = sim::TLogging::TemperatureHumidity;
  for (auto encoding : {efXML, efJSON}) {
    TKVXWriteOptions o;
    o.Encoding = encoding;
    const std::string path = folder.Write("y.kvx", sim::StructuredFileText(d, o));
    int calls = 0;
    TDataFileReadOptions options;
    // Yield only counts its calls; the reader makes one at every 300th sample of each channel.
    options.Yield = [&] { ++calls; };
    ASSERT_EQ(ReadFile(path, false, "", options).Result, rcOK);
    EXPECT_EQ(calls, 8) << "samples 0, 300, 600 and 900 of each of two channels";
  }
}

TEST(XMLElementExtent, FindsTheMatchingEndTag) {
  struct Case {
    std::string XML;
    std::string Element;  // empty: no extent
  };
  // Quoted attributes holding > and />, a nested element of the same name, and end tags inside a
  // comment, CDATA or a processing instruction must not end the element. An unclosed element, text
  // without a tag and an unterminated attribute give no extent.
  const Case cases[] = {
      {"<Body>x</Body>", "<Body>x</Body>"},
      {"<Body/><Next/>", "<Body/>"},
      {"<Body a='>' b=\"/>\"><Body>in</Body></Body>tail", "<Body a='>' b=\"/>\"><Body>in</Body></Body>"},
      {"<Body><!-- </Body> --><![CDATA[</Body>]]><?pi </Body>?><e/></Body>",
       "<Body><!-- </Body> --><![CDATA[</Body>]]><?pi </Body>?><e/></Body>"},
      {"<Body><a></a>", ""},
      {"Body", ""},
      {"<Body a='>", ""},
  };
  for (const auto& c : cases) {
    TByteRange r;
    const bool found = XMLElementExtent(c.XML, 0, r);
    EXPECT_EQ(found, !c.Element.empty()) << c.XML;
    if (found) {
      EXPECT_EQ(c.XML.substr(r.Begin, r.End - r.Begin), c.Element);
    }
  }
}

TEST(JSONDigestText, RunsFromBodyToTheLastCharacterExcluded) {
  std::string_view text;
  // With a trailing line feed, the excluded last character is the feed, so the root's closing
  // brace stays in the digest text. Without the feed, the brace itself is dropped.
  ASSERT_TRUE(JSONDigestText("{\"Header\":{},\"Body\":{\"a\":1}}\n", text));
  EXPECT_EQ(text, "\"Body\":{\"a\":1}}");
  ASSERT_TRUE(JSONDigestText("{\"Header\":{},\"Body\":{\"a\":1}}", text));
  EXPECT_EQ(text, "\"Body\":{\"a\":1}");
  // A blank between "Body" and the colon means the exact text "Body": is not found.
  EXPECT_FALSE(JSONDigestText("{\"Header\":{},\"Body\" :{}}", text));
}

TEST(LoadingFront, StructuredFilesLoadThroughTheFront) {
  TTempFolder folder;
  // An upper-case name and extension still load as a structured file.
  const std::string path = folder.Write("LOGGER.KVX", Simulated(efJSON));
  TLoggerData data;
  ASSERT_TRUE(LoadDataFileIntoLoggerData(path, data, test::TestNow())) << data.ErrorText;
  EXPECT_EQ(data.SampleSet.TemperatureSamples.Count(), 20);
  EXPECT_EQ(data.SampleSet.HumiditySamples.Count(), 20);
  EXPECT_TRUE(IsDataFile(path));

  // A file the reader refuses fails the load with its code and message, and no samples.
  const std::string bad = folder.Write("bad.kvx", "<KestovaDataFile/>");
  EXPECT_FALSE(LoadDataFileIntoLoggerData(bad, data, test::TestNow()));
  EXPECT_EQ(data.ErrorCode, rcErrorLoadingDataFile);
  EXPECT_EQ(data.ErrorText, "Header not found");
  // LoadErrorText joins the code number, the message and the code's description.
  EXPECT_EQ(LoadErrorText(data), "Error 160 (Header not found - Error loading data file)");
}

}  // namespace
}  // namespace qvs
