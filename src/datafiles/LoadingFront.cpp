/*
 * Chooses a reader for a data file by its extension, tells file kinds apart by their first bytes,
 * and copies a loaded logger data set into the flat TLoggerData record. LoadDataFileIntoLoggerData
 * drives the whole path: DataFileFormatFor picks an entry of kFormats, its Read function fills a
 * TKV6LoggerDataSet, and CopyDataSetIntoLoggerData converts it field by field. Any value that does
 * not fit its target type raises ERangeError, which the loader turns into a format error. Times
 * from the logger go through the data set's own local conversion, while file and build times get
 * the PC's offset at the given universal time.
 */
#include "datafiles/LoadingFront.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "core/FileAccess.h"
#include "core/Format.h"
#include "core/TextForms.h"
#include "core/Utf8.h"
#include "datafiles/LegacyReader.h"
#include "datafiles/StructuredReader.h"

namespace qvs {
namespace {

// The time argument is not used; it is there so the function matches the signature kFormats
// requires.
void ReadStructured(const std::string& fileName, TKV6LoggerDataSet& ds, TKV6ResultCode& result, std::string& message,
                    TDateTime, const TDataFileReadOptions& options) {
  // No pass phrase of the user's: a digest verifies only when it was made with the empty phrase.
  LoadDataSetFromKVXFile(fileName, "", false, message, result, ds, "", options);
}

// Forwards everything, options included, so the caller's MemoryImages and HashFile choices reach
// the legacy reader.
void ReadLegacy(const std::string& fileName, TKV6LoggerDataSet& ds, TKV6ResultCode& result, std::string& message,
                TDateTime nowUtc, const TDataFileReadOptions& options) {
  LoadLegacyKVDataFileIntoLoggerDataSet(fileName, ds, result, message, nowUtc, options);
}

// The legacy entry has no extension and must stay last, because DataFileFormatFor falls back to
// kFormats.back(). For example, "trip.KVX" matches the first entry, and "trip.kv" or a name with
// no extension gets the legacy reader.
constexpr std::array<TDataFileFormat, 2> kFormats{{
    {"Structured data file", ".kvx", ReadStructured},
    {"Legacy data file", "", ReadLegacy},
}};

// Converts through long long and throws ERangeError when the value lies outside T's range. For an
// unsigned T the minimum is 0, so a negative value throws: Checked<std::uint8_t>(300, ...) and
// Checked<std::uint8_t>(-1, ...) both fail.
template <typename T>
T Checked(long long v, const char* what) {
  if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
      v > static_cast<long long>(std::numeric_limits<T>::max()))
    throw ERangeError(Format("Value out of range: %s (%d)", {what, v}));
  return static_cast<T>(v);
}

std::int32_t NotNegative(std::int32_t v, const char* what) {
  if (v < 0) throw ERangeError(Format("Value out of range: %s (%d)", {what, v}));
  return v;
}

// Rounded and limited to lo..hi; not a number gives lo.
long long RoundLimited(double v, double lo, double hi) {
  if (!(v >= lo)) v = lo;
  if (v > hi) v = hi;
  return std::llround(v);
}

std::uint8_t Flag(bool b) { return b ? 1 : 0; }

}  // namespace

std::string IntegrityText(const TKV6LoggerDataSet& ds) {
  // Only SourceKind 3 gets the digest-kind suffix, and the legacy reader sets SourceKind 4, so
  // legacy files show the status text alone.
  std::string text = DigestStatusText(ds.DigestStatus);
  // A structured file's digest names its kind: a "Test" digest proves less than a keyed SHA-256.
  if (ds.SourceKind == 3 && (ds.HashFormat == hfSHA256 || ds.HashFormat == hfTest) &&
      ds.DigestStatus != dsNoDigestFound && ds.DigestStatus != dsDigestFormatNotSupported)
    text += " (" + HashFormatText(ds.HashFormat) + ")";
  return text;
}

// A file that cannot be opened as a regular file gives efUnknown. The read loop collects up to 200
// bytes across short reads.
TKV6EncodingFormat DetectDataFileEncoding(const std::string& fileName) {
  std::string error;
  const TFileDescriptor file(OpenRegularFileForReading(fileName, error));
  if (!file.Valid()) return efUnknown;
  unsigned char head[200];
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::read(file.Get(), head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    // A read error other than EINTR, or end of file, stops the loop, and the file is classified by
    // the bytes gathered so far.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return EncodingOfFirstBytes(std::span(head, got));
}

TKV6EncodingFormat EncodingOfFirstBytes(std::span<const std::uint8_t> head) {
  // Only the first byte is looked at for XML and JSON. A legacy file needs all six specifier
  // bytes.
  if (head.empty()) return efUnknown;
  if (head[0] == '<') return efXML;
  if (head[0] == '{') return efJSON;
  if (head.size() >= 6 && std::memcmp(head.data(), legacy::kFileSpecifier, 6) == 0) return efLegacy;
  return efUnknown;
}

bool IsLegacyDataFile(const std::string& fileName) { return DetectDataFileEncoding(fileName) == efLegacy; }

bool IsDataFile(const std::string& fileName) {
  const auto e = DetectDataFileEncoding(fileName);
  return e == efLegacy || e == efXML || e == efJSON || e == efJSONFormatted;
}

std::span<const TDataFileFormat> DataFileFormats() { return kFormats; }

const TDataFileFormat& DataFileFormatFor(const std::string& fileName) {
  // The extension is compared in lower case. Entries with an empty extension are skipped here and
  // are reached only as the fallback.
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  for (const auto& f : kFormats)
    if (f.Extension[0] != '\0' && ext == f.Extension) return f;
  return kFormats.back();
}

TDateTime LocalAtDate(TDateTime utc) {
  // Non-finite input is returned unchanged, as is the input when localtime_r fails.
  if (!std::isfinite(utc)) return utc;
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(utc, d, t);
  if (d.Year == 0) d = {2004, 1, 1};
  // The year is limited to 2004..2020 and the day to that month's length in the chosen year. The
  // offset then comes from that year's zone rules, not from the real year's.
  const int year = d.Year < 2004 ? 2004 : (d.Year > 2020 ? 2020 : d.Year);
  const int day = d.Day > DaysInMonth(year, d.Month) ? DaysInMonth(year, d.Month) : d.Day;
  // The same moment of the year in the zone's rules: localtime_r says whether daylight saving is in
  // effect then, and its tm_gmtoff is the daylight or the standard offset accordingly.
  const TDateTime probe = EncodeDateTime(year, d.Month, day, t.Hour, t.Minute, t.Second, t.Millisecond);
  const std::time_t secs = static_cast<std::time_t>(std::floor(DateTimeToUnix(probe)));
  std::tm local{};
  if (!localtime_r(&secs, &local)) return utc;
  // tm_gmtoff is in seconds, so 3600 s adds 1/24 of a day.
  return utc + static_cast<double>(local.tm_gmtoff) / 86400.0;
}

// Throws ERangeError partway through, which leaves the fields already set in place. The caller
// clears the record when that happens.
void CopyDataSetIntoLoggerData(const TKV6LoggerDataSet& ds, TLoggerData& data, TDateTime nowUtc) {
  const auto& fw = ds.FirmwareVersion.Numbers;
  const auto& ch1 = ds.Channels[0];
  const auto& ch2 = ds.Channels[1];
  const double pcOffset = LocalUTCOffsetDays(nowUtc);

  // Identification and status.
  data.StatusByte1 = 0;
  data.StatusByte2 = 1;
  data.LoggerType = Checked<std::uint8_t>(fw[0], "firmware version number 1");
  // The second firmware number maps to a hardware family code; any value not listed gives 0.
  switch (fw[1]) {
    case 1:
    case 2: data.HardwareFamilyCode = 1; break;
    case 3: data.HardwareFamilyCode = 3; break;
    case 5: data.HardwareFamilyCode = 2; break;
    case 6: data.HardwareFamilyCode = 4; break;
    default: data.HardwareFamilyCode = 0; break;
  }
  data.LoggerSubType = Checked<std::uint8_t>(fw[2], "firmware version number 3");
  data.FirmwareSubNumber = Checked<std::uint8_t>(fw[3], "firmware version number 4");
  data.SerialNumber = ds.SerialNumber;
  data.FormattedSerialNumber = ds.FormattedSerialNumber;
  data.Version = fw;
  data.BatteryRemainingPercent = ds.BatteryRemainingPercent;
  data.Channel1LowerLimitExceeded = Flag(ch1.LowerLimitExceeded);
  data.Channel1UpperLimitExceeded = Flag(ch1.UpperLimitExceeded);
  data.Channel2LowerLimitExceeded = Flag(ch2.LowerLimitExceeded);
  data.Channel2UpperLimitExceeded = Flag(ch2.UpperLimitExceeded);
  data.Overwriting = Flag(ds.Overwriting);
  // For example, fw[1] = 5 and fw[2] = 12 give 512. A result above 65535 throws.
  data.CombinedFirmwareNumber = Checked<std::uint16_t>(fw[1] * 100LL + fw[2], "combined firmware number");
  data.SoftwareVersion = ds.SoftwareVersionCreated.Numbers;
  data.FileFormatRevision = ds.OriginalFileFormatRevision;
  data.FileName = ExtractFileName(ds.FileName);
  data.DisplayFileName = data.FileName;
  data.TripNumberText = TripNumberText(ds.TSN);
  // Pads or cuts the text to exactly 12 characters.
  data.TripNumberText.resize(12, ' ');
  data.OwnerName = LeadingCharacters(ds.OwnerName, 8);
  data.FactoryResetNeeded = ds.FactoryResetNeeded;
  // Stored as the character '0' plus the count, so 3 becomes '3'. A sum outside 0..255 throws.
  data.RefurbishCount = static_cast<char>(Checked<std::uint8_t>('0' + static_cast<long long>(ds.RefurbishCount),
                                                                "refurbish count"));
  data.CaseAppearance = ds.CaseAppearance;
  data.BatteryType = ds.BatteryType;
  switch (ds.LoggerMode) {
    case lmReady: data.RecalibrationFlagA = 0; break;
    case lmStartDelay: data.RecalibrationFlagA = 1; break;
    case lmLogging: data.RecalibrationFlagA = 2; break;
    case lmStopped: data.RecalibrationFlagA = 3; break;
    default: data.RecalibrationFlagA = 4; break;
  }
  data.TotalSamples = NotNegative(ds.TotalSamples, "total samples");
  data.RecalibrationFlagB = NotNegative(ds.TotalTrips, "total trips");
  data.CRCError = ds.StoredCRC != ds.ComputedCRC;
  data.ErrorCode = 0;
  data.ErrorText.clear();
  data.SecondErrorText.clear();

  // Dates and times.
  data.TimeFileLastSaved = ds.UTCDateTimeFileLastSaved + pcOffset;
  data.FirmwareBuildDate = ds.UTCDateOfBuild + pcOffset;
  data.RecalibrationBaseDate = LocalAtDate(ds.ManufactureUTCDate);
  data.ActivationDate = ds.ToLocalTime(ds.LDSDateOfActivation, nowUtc);
  data.TimeSamplesRead = ds.ToLocalTime(ds.LDSDateTimeSamplesRead, nowUtc);
  data.TimeLoggingStarted = ds.ToLocalTime(ds.LDSDateStarted, nowUtc);
  data.FirstSampleTime = ds.ToLocalTime(ds.LDSDateOfFirstSample, nowUtc);
  data.LastSampleTime = ds.ToLocalTime(ds.LDSDateOfLastSample, nowUtc);
  data.ProgrammedStartTime = ds.StartOnUTCDateTime + pcOffset;

  // Configuration.
  data.SamplesLogged = Checked<std::int32_t>(
      ds.LoggingMode == lgTemperatureHumidity ? 2LL * ds.SamplesLogged : ds.SamplesLogged, "samples logged");
  data.SampleCapacity = ds.SampleCapacity;
  data.SamplePeriod = ds.SamplePeriod;
  data.StartDelay = ds.StartDelay;
  {
    // Limited to 65535 two-second units first, then counted in them.
    double delay = std::isfinite(ds.StartDelay) ? ds.StartDelay : 0.0;
    // 1.5170138888... days is 65535 × 2 s. Multiplying by 43200 turns days into two-second units:
    // for example, 0.5 day gives 21600.
    delay = delay < 0 ? 0 : (delay > 1.5170138888888888889 ? 1.5170138888888888889 : delay);
    data.StartDelayTwoSecondUnits = static_cast<std::uint16_t>(RoundLimited(delay * 43200.0, 0, 65535));
  }
  data.TimeTillNextSample = ds.TimeTillNextSample;
  data.StartOnDateTimeEnabled = Flag(ds.StartOnDateTimeEnable);
  // Humidity-only mode gives 1, temperature-humidity gives 2, and every other mode gives 0.
  data.LoggedParameter = ds.LoggingMode == lgHumidity ? 1 : (ds.LoggingMode == lgTemperatureHumidity ? 2 : 0);
  data.Channel1AlarmDelay = ch1.AlarmDelay;
  data.Channel1SREDelay = ch1.SREDelay;
  data.Channel1SRELimit = ch1.SRELimit;
  data.Channel1UpperLimit = ch1.UpperLimit;
  data.Channel1LowerLimit = ch1.LowerLimit;
  data.Channel2AlarmDelay = ch2.AlarmDelay;
  data.Channel2SREDelay = ch2.SREDelay;
  data.Channel2SRELimit = ch2.SRELimit;
  data.Channel2UpperLimit = ch2.UpperLimit;
  data.Channel2LowerLimit = ch2.LowerLimit;
  data.Channel1SREEnabled = Flag(ch1.SREEnable);
  data.LoopOverwrite = Flag(ds.LoopOverwrite);
  data.StartWithButton = Flag(ds.StartWithButton);
  data.StopWithButton = Flag(ds.StopWithButton);
  data.MarkWithButton = Flag(ds.MarkWithButton);
  data.ReuseWithButton = Flag(ds.ReuseWithButton);
  data.MarkWithEvent = Flag(ds.MarkWithEvent);
  data.UnitsFahrenheit = Flag(ds.UnitsFahrenheit);
  data.UserData = LeadingCharacters(ds.UserData, 159);
  data.MinimumTemperature = ds.MinimumTemperature;
  data.Resolution = ds.Resolution;
  const TSensorRange range = TemperatureSensorRange(ch1.TemperatureSensor);
  data.TemperatureSensorLowerRange = range.Lower;
  data.TemperatureSensorUpperRange = range.Upper;
  data.RecalibrationGraceDays = static_cast<std::uint8_t>(RoundLimited(ds.GracePeriod, 0, 255));
  data.RecalibrationPeriodDays = static_cast<std::uint16_t>(RoundLimited(ds.RecalExpiryPeriod, 0, 65535));
  // A zero or negative date gives 0 rather than a converted time.
  data.RecalibrationDisplayedDate =
      ds.DisplayedRecalExpiryUTCDate > 0 ? LocalAtDate(ds.DisplayedRecalExpiryUTCDate) : TDateTime{0};

  // The file itself: its hash and the reader's integrity verdict.
  data.SourceSHA256 = ds.FileSHA256;
  data.SourceBytes = static_cast<std::int64_t>(ds.FileBytesHashed);
  data.IntegrityText = IntegrityText(ds);

  // Samples and markers.
  auto& set = data.SampleSet;
  set.TemperatureSamples.Clear();
  // Channel 1's samples fill the temperature set and channel 2's the humidity set, whatever the
  // logging mode.
  set.TemperatureSamples.Values.assign(ch1.Samples.begin(), ch1.Samples.end());
  set.HumiditySamples.Clear();
  set.HumiditySamples.Values.assign(ch2.Samples.begin(), ch2.Samples.end());
  set.MarkerEntries.Clear();
  // Both each marker's count and its sample number must fit 16 bits, or the whole copy fails.
  for (const auto& m : ds.Markers)
    set.MarkerEntries.Add(Checked<std::uint16_t>(m.NumberOfMarkers, "number of markers"),
                          Checked<std::uint16_t>(m.SampleNumber, "marker sample number"));
}

// Reads with memory images off and file hashing on. The copy runs even when the reader reported a
// failure, so a range error in a partly filled data set is reported in place of the reader's own
// code.
bool LoadDataFileIntoLoggerData(const std::string& fileName, TLoggerData& data, TDateTime nowUtc,
                                const std::function<void()>& yield) {
  TKV6ResultCode result = rcUnknownError;
  std::string message;
  try {
    TKV6LoggerDataSet ds;
    TDataFileReadOptions options;
    options.MemoryImages = false;
    options.Yield = yield;
    options.HashFile = true;
    DataFileFormatFor(fileName).Read(fileName, ds, result, message, nowUtc, options);
    try {
      CopyDataSetIntoLoggerData(ds, data, nowUtc);
    } catch (const ERangeError& e) {
      data.Clear();
      data.ErrorCode = rcFileFormatError;
      data.ErrorText = e.what();
      data.SecondErrorText = ResultCodeText(rcFileFormatError);
      return false;
    }
  } catch (const std::exception& e) {
    data.Clear();
    data.ErrorCode = rcErrorReadingFile;
    data.ErrorText = std::string("Exception: ") + e.what();
    data.SecondErrorText = ResultCodeText(rcErrorReadingFile);
    return false;
  }
  // A file the reader refused fails the load with the reader's code and message.
  if (result != rcOK) {
    data.ErrorCode = result;
    data.ErrorText = message;
    data.SecondErrorText = ResultCodeText(result);
    return false;
  }
  // A CRC mismatch fails the load while ErrorCode stays 0, so LoadErrorText shows just "CRC
  // error".
  if (data.CRCError) {
    data.ErrorText = "CRC error";
    return false;
  }
  return true;
}

bool LoadDataFileIntoLoggerData(const std::string& fileName, TLoggerData& data) {
  return LoadDataFileIntoLoggerData(fileName, data, NowUniversal());
}

std::string LoadErrorText(const TLoggerData& data) {
  if (data.ErrorCode == 0) return data.ErrorText;
  // For example, code 5 with texts "Unexpected EOF" and the code's text gives "Error 5 (Unexpected
  // EOF - …)".
  return Format("Error %d (%s - %s)", {data.ErrorCode, data.ErrorText, data.SecondErrorText});
}

}  // namespace qvs
