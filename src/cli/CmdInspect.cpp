// qvs-cli inspect: prints what a logger data file holds, in a stable layout of "Key: value" lines
// grouped under headings.

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>

#include "cli/Commands.h"
#include "core/FileAccess.h"
#include "core/Format.h"
#include "core/TextForms.h"
#include "datafiles/LoadingFront.h"
#include "datafiles/LoggerDataSet.h"
#include "datafiles/ProductTables.h"
#include "datafiles/Protection.h"

namespace qvs::cli {
namespace {

const char* const kText = R"(Reads a logger data file the way a processing run does and prints what it holds: identity,
configuration, times, recalibration, each channel with its limits, calibration points and samples,
markers, comments, the integrity verdict and the memory image listing. The file's size and the
SHA-256 of its bytes are shown at the top, as a summary report's "Data Files" section names the file.

For a structured file (.kvx) it also shows the encoding (XML, JSON or formatted JSON), the formats
its header names (digest, compression and encryption), the digest stored in the file beside the one
computed from its body under the empty pass phrase, and the memory images decoded from its MetaData.

Times are shown as the file holds them ("logger time" for the legacy format, whose times are local
times of an unknown zone).)";

const char* const kExitStatusText = R"(Exit status: 0 when the file was read (also when its CRC failed: the integrity line says so);
1 for bad arguments; 2 when the file is rejected (the reader's result code and message then go to
standard error).)";

// "yyyy-mm-dd hh:nn:ss", or "none" for a date-time that is not set.
std::string DateTimeText(TDateTime t) {
  // A date-time that is not finite, or that is zero, is shown as "none".
  if (!std::isfinite(t) || t == 0) return "none";
  TDateParts d;
  TTimeParts tm;
  DecodeDateTime(t, d, tm);
  // When the decoded year is zero the raw day count is shown with six decimals instead of a date.
  if (d.Year == 0) return Format("%1.6f (out of range)", {t});
  char s[32];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day, tm.Hour, tm.Minute, tm.Second);
  return s;
}

// Turns a day fraction into whole seconds: 0.0104167 days gives "900 s".
std::string Seconds(double days) { return Format("%1.0f s", {days * 86400.0}); }
std::string YesNo(bool b) { return b ? "yes" : "no"; }
// Always eight hex digits: 48879 gives "0x0000beef".
std::string Hex32(std::uint32_t v) { return "0x" + Format("%8.8x", {unsigned{v}}); }

// Writes the heading and "Key: value" lines of the report to one stream. Values start in column
// 27.
class TPrinter {
 public:
  explicit TPrinter(std::ostream& out) : Out(out) {}
  void Heading(const std::string& h) { Out << "\n" << h << "\n"; }
  // Texts from the file are shown with their control characters escaped: a crafted file must not
  // send escape sequences to the terminal.
  void Line(const std::string& key, const std::string& value, int indent = 2) {
    // The padding assumes the key plus the indent fit in 26 characters. The longest key used here,
    // "Expires (logger display)" with indent 2, reaches exactly 26 and gets the minimum of one
    // space.
    Out << std::string(static_cast<std::size_t>(indent), ' ') << key << ":"
        << std::string(std::max<std::size_t>(1, 26 - key.size() - static_cast<std::size_t>(indent)), ' ')
        << ShownText(value, SIZE_MAX) << "\n";
  }
  std::ostream& Out;
};

std::string Value(double v) { return Format("%1.2f", {v}); }
// Non-negative values get a '+': 0.3 gives "+0.30" and -0.25 gives "-0.25"; this is used for
// calibration corrections.
std::string Signed(double v) {
  std::string s = Value(v);
  if (v >= 0) s.insert(s.begin(), '+');
  return s;
}

void PrintChannel(TPrinter& p, int number, const TKV6LoggerChannel& c) {
  // Channel 2 counts as humidity unless it is explicitly temperature, so a channel 2 with no
  // parameter but with samples gets the %RH unit.
  const bool humidity = c.LoggedParameter == lpHumidity || (number == 2 && c.LoggedParameter != lpTemperature);
  const std::string unit = humidity ? " %RH" : " \xC2\xB0" "C";
  p.Heading("Channel " + std::to_string(number) + " (" + LoggedParameterText(c.LoggedParameter) + ")");
  p.Line("Sensor", humidity ? "humidity code " + std::to_string(c.HumiditySensor)
                            : "temperature code " + std::to_string(c.TemperatureSensor));
  p.Line("Location", SensorLocationText(c.SensorLocation));
  p.Line("Limits", Value(c.LowerLimit) + " .. " + Value(c.UpperLimit) + unit);
  p.Line("Limits exceeded", std::string("lower ") + YesNo(c.LowerLimitExceeded) + ", upper " + YesNo(c.UpperLimitExceeded));
  p.Line("Alarm delay", std::to_string(c.AlarmDelay));
  p.Line("Safe range", SafeRangeStatusText(c.SafeRangeStatus) + (c.SREEnable ? " (SRE enabled)" : ""));
  p.Line("Measuring range", Value(c.MinLoggedValue) + " .. " + Value(c.MaxLoggedValue) + unit);
  if (c.CalibrationPoints.empty()) p.Line("Calibration points", "none");
  // Later calibration points get an empty key, so they line up under the first one.
  for (std::size_t i = 0; i < c.CalibrationPoints.size(); ++i)
    p.Line(i == 0 ? "Calibration points" : "", Value(c.CalibrationPoints[i].Value) + unit + ": " +
                                                   Signed(c.CalibrationPoints[i].Correction));
  p.Line("Samples", std::to_string(c.Samples.size()));
  if (!c.Samples.empty()) {
    // minmax_element gives the first smallest and the last largest sample; the sample numbers
    // shown count from 1.
    const auto [lo, hi] = std::minmax_element(c.Samples.begin(), c.Samples.end());
    p.Line("First sample", Value(c.Samples.front()) + unit);
    p.Line("Last sample", Value(c.Samples.back()) + unit);
    p.Line("Minimum", Value(*lo) + unit + " (sample " + std::to_string(lo - c.Samples.begin() + 1) + ")");
    p.Line("Maximum", Value(*hi) + unit + " (sample " + std::to_string(hi - c.Samples.begin() + 1) + ")");
  }
}

// The expiry the validation's calibration table uses for this logger (in the logger's time scale, as
// the other times here), or why there is none.
std::string ValidationExpiryText(const TKV6LoggerDataSet& ds) {
  // Copies the data set into the validation's logger data at the current time; if the copy throws,
  // the reason is shown as "unknown (...)" instead of ending the report.
  TLoggerData data;
  const TDateTime now = NowUniversal();
  try {
    CopyDataSetIntoLoggerData(ds, data, now);
  } catch (const std::exception& e) {
    return std::string("unknown (") + e.what() + ")";
  }
  if (!data.RecalibrationSupported()) return "not supported";
  if (!data.RecalibrationEnabled()) return "not enabled";
  if (!data.RecalibrationDataAvailable()) return "unavailable";
  // The validation works in local time; shown here in the file's time like the manufacture date.
  const TDateTime local = data.RecalibrationExpiryDate(UniversalToLocal(now));
  // Rebases the expiry from the recalibration base date onto the file's manufacture date: an
  // expiry 400 days after the base date is shown 400 days after the manufacture date.
  return DateTimeText(local - data.RecalibrationBaseDate + ds.ManufactureUTCDate);
}

void Print(std::ostream& out, const TKV6LoggerDataSet& ds) {
  TPrinter p(out);
  // Only structured files get the protection line, the stored and computed digests and the
  // MetaData memory-image heading.
  const bool structured = ds.SourceKind == 3;
  p.Out << "File: " << ShownText(ds.FileName, SIZE_MAX) << "\n";
  // A structured file names its own format revision and the version of the file it was saved from.
  if (structured)
    p.Line("Format", EncodingFormatText(ds.EncodingFormat) + ", revision " + std::to_string(ds.FileFormatRevision) +
                         " (saved from a version " + std::to_string(ds.OriginalFileFormatRevision) + " file)", 0);
  else
    p.Line("Format", EncodingFormatText(ds.EncodingFormat) + ", version " + std::to_string(ds.OriginalFileFormatRevision), 0);
  if (structured)
    p.Line("Protection", "digest " + HashFormatText(ds.HashFormat) + ", compression " +
                             CompressionFormatText(ds.CompressionFormat) + ", encryption " +
                             EncryptionFormatText(ds.EncryptionFormat), 0);
  p.Line("Integrity", DigestStatusText(ds.DigestStatus), 0);
  // The bytes read, as a report's "Data Files" section and the event log name them.
  if (!ds.FileSHA256.empty()) {
    p.Line("File size", std::to_string(ds.FileBytesHashed) + " bytes", 0);
    p.Line("SHA-256", ds.FileSHA256, 0);
  }

  p.Heading("Identity");
  p.Line("Serial number", ds.FormattedSerialNumber + " (" + std::to_string(ds.SerialNumber) + ")");
  p.Line("Firmware version", ds.FirmwareVersion.ToString() + " (" + LoggerClassText(ds.LoggerClass) + ")");
  p.Line("Trip number", TripNumberText(ds.TSN));
  p.Line("Logger type", LoggerTypeText(ds.LoggerType));
  p.Line("Description", ds.LoggerDescription);
  p.Line("Owner", ds.OwnerName.empty() ? "none" : ds.OwnerName);
  // User data made only of commas and quotes, or empty, is shown as "none".
  p.Line("User data", ds.UserData.find_first_not_of(",\"") == std::string::npos ? "none" : ds.UserData);
  p.Line("Case", CaseAppearanceOf(ds.CaseAppearance).Name);
  p.Line("Locked", YesNo(ds.Locked));
  p.Line("Refurbished", std::to_string(ds.RefurbishCount) + " times");
  p.Line("Battery", Format("type %d, %1.2f Ah, about %1.0f%% left", {int{ds.BatteryType}, ds.BatteryCapacityAH,
                                                                     ds.BatteryRemainingPercent}));
  p.Line("Software", ds.SoftwareVersionCreated.ToString());

  p.Heading("Configuration");
  p.Line("State", LoggerModeText(ds.LoggerMode));
  p.Line("Logging", LoggingModeText(ds.LoggingMode));
  p.Line("Sample period", Seconds(ds.SamplePeriod));
  p.Line("Start delay", ds.StartDelayAvailable ? Seconds(ds.StartDelay) : "not set");
  p.Line("Start delay remaining", Seconds(ds.StartDelayRemaining));
  p.Line("Start on date-time", ds.StartOnDateTimeEnable ? DateTimeText(ds.StartOnUTCDateTime) : "no");
  p.Line("Buttons", std::string("start ") + YesNo(ds.StartWithButton) + ", stop " + YesNo(ds.StopWithButton) +
                        ", mark " + YesNo(ds.MarkWithButton));
  p.Line("Loop overwrite", YesNo(ds.LoopOverwrite));
  p.Line("Memory size", std::to_string(ds.MemorySize) + " bytes");
  p.Line("Logger capacity", std::to_string(ds.LoggerCapacity));
  p.Line("Sample capacity", std::to_string(ds.SampleCapacity));
  p.Line("Samples logged", std::to_string(ds.SamplesLogged));
  p.Line("All samples logged", std::to_string(ds.AllSamplesLogged));
  p.Line("Memory full", YesNo(ds.Full) + (ds.Overwriting ? ", overwriting" : ""));
  p.Line("Total samples", std::to_string(ds.TotalSamples));
  p.Line("Total trips", std::to_string(ds.TotalTrips));

  p.Heading("Times (logger time)");
  p.Line("Activated", DateTimeText(ds.LDSDateOfActivation));
  p.Line("Started", DateTimeText(ds.LDSDateStarted));
  p.Line("First sample", DateTimeText(ds.LDSDateOfFirstSample));
  p.Line("Last sample", DateTimeText(ds.LDSDateOfLastSample));
  p.Line("Read", DateTimeText(ds.LDSDateTimeSamplesRead));
  p.Line("File last saved (UTC)", DateTimeText(ds.UTCDateTimeFileLastSaved));

  p.Heading("Recalibration");
  p.Line("Status", RecalExpiryStatusText(ds.RecalExpiryStatus));
  p.Line("Period", ds.RecalExpiryEnable ? Format("%1.0f days", {ds.RecalExpiryPeriod}) : "not enabled");
  p.Line("Grace period", Format("%1.0f days", {ds.GracePeriod}));
  p.Line("Manufactured", DateTimeText(ds.ManufactureUTCDate));
  // Two expiry dates, each named: the one the logger displays and the one a validation report
  // checks (which does not count the grace period once the logger has been used).
  p.Line("Expires (logger display)", DateTimeText(ds.DisplayedRecalExpiryUTCDate));
  p.Line("Expires (validation)", ValidationExpiryText(ds));

  // A channel is printed when it has a logged parameter or holds samples, so an unused channel is
  // skipped.
  for (int ch = 1; ch <= kChannelCount; ++ch) {
    const auto& c = ds.Channels[static_cast<std::size_t>(ch - 1)];
    if (c.LoggedParameter != lpNone || !c.Samples.empty()) PrintChannel(p, ch, c);
  }

  p.Heading("Markers");
  if (ds.Markers.empty()) p.Out << "  none\n";
  for (const auto& m : ds.Markers)
    p.Out << "  sample " << m.SampleNumber << (m.NumberOfMarkers > 1 ? " x" + std::to_string(m.NumberOfMarkers) : "")
          << "\n";

  p.Heading("Comments");
  if (ds.Comments.empty()) p.Out << "  none\n";
  for (const auto& c : ds.Comments) {
    p.Line("Title", c.Title);
    p.Line("Text", c.Text);
  }

  p.Heading("Integrity");
  p.Line("Status", DigestStatusText(ds.DigestStatus));
  if (structured) {
    // Stored and computed digests are shown only for the hfTest and hfSHA256 formats. The computed
    // one is left out when the status says the local pass phrase was not specified.
    const bool computed = ds.HashFormat == hfTest || ds.HashFormat == hfSHA256;
    p.Line("Digest format", HashFormatText(ds.HashFormat));
    if (computed) {
      p.Line("Stored digest", DigestToText(ds.DigestBytes));
      if (ds.DigestStatus != dsLocalPassphraseNotSpecified) p.Line("Computed digest", DigestToText(ds.ComputedDigest));
    }
  } else {
    p.Line("CRC", "stored " + Hex32(ds.StoredCRC) + ", computed " + Hex32(ds.ComputedCRC));
    p.Line("Checksum",
           "stored " + std::to_string(ds.StoredChecksum) + ", computed " + std::to_string(ds.ComputedChecksum));
  }
  p.Out << "  " << DigestStatusExplanation(ds.DigestStatus) << "\n";

  p.Heading(structured ? "Memory images (from MetaData, " + CompressionFormatText(ds.CompressionFormat) + " / " +
                             EncryptionFormatText(ds.EncryptionFormat) + ")"
                       : "Memory images");
  // With no memory image text, a structured file whose MetaData is blank is reported as having no
  // MetaData; any other file as a logger family without images.
  if (ds.MemoryImageText.empty())
    p.Out << (structured && Trim(ds.MetaData).empty() ? "  none: the file has no MetaData\n"
                                                        : "  none for this logger family\n");
  // Carriage returns are dropped so that CRLF text prints with plain line ends.
  for (char ch : ds.MemoryImageText)
    if (ch != '\r') p.Out << ch;
}

int RunInspect(const std::string& file, std::ostream& out, std::ostream& err) {
  // What the path is when it is not a file ("It is a folder, not a file"), or why it is not there.
  struct stat st {};
  // The path is checked before reading, so a missing path gets the system's error text and a
  // folder gets NotRegularFileReason, not a reader error.
  const std::string why = ::stat(file.c_str(), &st) != 0 ? std::string(std::strerror(errno))
                                                          : NotRegularFileReason(st.st_mode);
  if (!why.empty()) {
    err << "qvs-cli inspect: " << ShownText(file, SIZE_MAX) << ": " << why << "\n";
    return kExitFailed;
  }
  TKV6LoggerDataSet ds;
  TKV6ResultCode result = rcUnknownError;
  std::string message;
  TDataFileReadOptions options;
  // Hashing the file fills FileSHA256 and FileBytesHashed, which Print shows as the file size and
  // SHA-256 lines.
  options.HashFile = true;
  DataFileFormatFor(file).Read(file, ds, result, message, NowUniversal(), options);
  // Any result other than rcOK is a rejection: the numeric code, its text and the reader's message
  // go to standard error and nothing is printed to standard output.
  if (result != rcOK) {
    err << "qvs-cli inspect: " << ShownText(file, SIZE_MAX) << ": error " << int{result} << " (" << ResultCodeText(result)
        << "): " << message << "\n";
    return kExitFailed;
  }
  Print(out, ds);
  return kExitOK;
}

}  // namespace

void AddInspectCommand(CLI::App& cli, TCommandIO& io) {
  // The path lives in a shared string so that the action lambda can read what CLI11 stored after
  // this function returns.
  auto file = std::make_shared<std::string>();
  CLI::App* inspect = AddCommand(cli, "inspect", "show what a logger data file holds", kText, kExitStatusText);
  inspect->add_option("FILE", *file, "the logger data file")->required();
  SetAction(*inspect, io, [file, &io] { return RunInspect(*file, io.Out, io.Err); });
}

}  // namespace qvs::cli
