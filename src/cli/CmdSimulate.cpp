// qvs-cli simulate: writes one simulated logger data file (legacy or structured) from options.

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "core/AtomicFile.h"
#include "core/Format.h"
#include "datafiles/LoadingFront.h"
#include "datafiles/LoggerDataSet.h"
#include "datafiles/LoggerSimulator.h"
#include "datafiles/Protection.h"
#include "datafiles/StructuredSimulator.h"
#include "demo/DemoProject.h"

namespace qvs::cli {
namespace {

// Builds a simulated logger from command line options and writes it as a legacy .kv file or a
// structured .kvx file, or writes the demonstration project into a folder. Each logger option is a
// table entry whose handler parses its text and sets a field of one shared TSimulateOptions.
// AddSimulateCommand registers the table with the parser, and its action picks the demo path or
// the single-file path. Simulate then fixes defaults that depend on other options, checks that a
// logger could store the values, refuses to overwrite without --force, and writes the file. Parse
// errors throw EUsage; write errors become exit statuses.
const char* const kText = R"(Writes a simulated logger data file that the loading front reads like a downloaded one: a legacy
file (.kv), or a structured file when FILE ends in .kvx (XML or JSON, its body guarded by a digest,
the logger's memory images protected in its MetaData). Without options: a version 8 temperature and
humidity logger that logged 1440 one-minute samples of 20.00 degC and 50.0 %RH from
2024-03-01 08:00:00, then was stopped.

A structured file holds what the legacy file of the same options decodes to. Its digest is made
under the pass phrase of --pass-phrase; the program checks digests under the empty pass phrase, so
a file written without --pass-phrase shows "Digest OK" and one written with it "File digest does not
match". --change-body, --omit and --set write damaged files on purpose, to see how they are refused.

With --demo FOLDER instead of FILE: writes the demonstration validation into FOLDER, a project of
twelve loggers of mixed versions and file formats (three structured .kvx files among them) in a
climatic chamber (one drifting, one at a cold spot, one out of calibration, one disabled) with a
CSV reference from a simulated instrument; run it with 'qvs-cli run'.)";

const char* const kExitStatusText =
    "Exit status: 0 the file was written; 1 bad options or values (also values a logger cannot store,\n"
    "and options of structured files with a FILE that does not end in .kvx); 2 the file could not be\n"
    "written (FILE or FOLDER exists without --force, or a write error).";

// The whole text must be one finite number in from_chars form, which ignores the locale and takes
// no leading '+'. For example, '20.5' passes, while '20,5', '+5', '1e999' and 'nan' are refused.
double Number(const std::string& option, const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
    throw EUsage(option + " needs a number, not '" + text + "'");
  return v;
}

// Bounds are inclusive. For example, --firmware 256 is refused with 'must be from 0 to 255', and
// '12abc' is refused because parsing must consume every character.
long long Integer(const std::string& option, const std::string& text, long long lo, long long hi) {
  long long v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end) throw EUsage(option + " needs a whole number, not '" + text + "'");
  if (v < lo || v > hi) throw EUsage(option + " must be from " + std::to_string(lo) + " to " + std::to_string(hi));
  return v;
}

// getline drops a trailing empty field, so it is added back. For example, '1:' gives {'1', ''},
// 'a::b' gives three parts, and an empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream s(text);
  std::string part;
  while (std::getline(s, part, sep)) parts.push_back(part);
  if (!text.empty() && text.back() == sep) parts.emplace_back();
  return parts;
}

// "YYYY-MM-DD", optionally followed by " HH:MM[:SS]" or "THH:MM[:SS]".
TDateTime DateTimeOption(const std::string& option, const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep = ' ';
  // %c reads the separator without skipping spaces, so a space or 'T' lands in sep. For example,
  // '2024-03-01 08:00' gives n = 6 with seconds 0, while '2024-03-01x' gives n = 4 and is refused.
  const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &s);
  // A bare date must be exactly ten characters, so '2024-3-1' (n = 3, eight characters) is
  // refused.
  const bool ok = (n == 3 && text.size() == 10) || ((n == 6 || n == 7) && (sep == ' ' || sep == 'T'));
  // Both parts are checked even for a bare date, where the time stays 00:00:00; the date plus the
  // time gives the moment.
  const auto date = TryEncodeDate(y, mo, d);
  const auto time = TryEncodeTime(h, mi, s, 0);
  if (!ok || !date || !time) throw EUsage(option + " needs a date-time \"YYYY-MM-DD HH:MM:SS\", not '" + text + "'");
  return *date + *time;
}

std::pair<double, double> Pair(const std::string& option, const std::string& text) {
  const auto p = Split(text, ':');
  // Exactly one ':' is allowed; '1:2:3' and '5' are refused.
  if (p.size() != 2) throw EUsage(option + " needs two numbers written A:B, not '" + text + "'");
  return {Number(option, p[0]), Number(option, p[1])};
}

// A plain number is a logger number of the usual kind 1 ("K"). Kinds and sub-kinds without a letter
// would show as "?" in every serial number text, so they are refused.
std::uint32_t SerialOption(const std::string& text) {
  const auto p = Split(text, ':');
  if (p.empty() || p.size() > 3) throw EUsage("--serial needs a number or KIND:NUMBER[:SUBKIND], not '" + text + "'");
  const bool plain = p.size() == 1;
  // A plain number takes kind 1; otherwise KIND may be 0 to 15. The shift puts the kind in the top
  // four bits of a 32-bit value so SerialNumberText can be asked whether that kind has a letter.
  const auto kind = plain ? 1u : static_cast<unsigned>(Integer("--serial KIND", p[0], 0, 15));
  if (SerialNumberText(kind << 28)[0] == '?')
    throw EUsage("--serial KIND " + std::to_string(kind) + " has no letter; kinds are 1 to 8 and 14");
  const bool subKinds = kind == 4 || kind == 5;
  // Kinds 4 and 5 allow six-digit numbers and the rest seven. For example, '4:123456:2' passes,
  // while '4:1234567' and '1:5:2' are refused.
  const auto number = static_cast<unsigned>(Integer("--serial NUMBER", p[plain ? 0 : 1], 0, subKinds ? 999999 : 9999999));
  const auto subKind = p.size() == 3 ? static_cast<unsigned>(Integer("--serial SUBKIND", p[2], 0, 14)) : 0u;
  if (p.size() == 3 && !subKinds) throw EUsage("--serial: only kinds 4 and 5 have a SUBKIND");
  return sim::MakeSerialNumber(kind, number, subKind);
}

// What a legacy logger file can hold; a value beyond it would be stored as something else.
constexpr double kStoredMin = -327.67, kStoredMax = 327.67;    // hundredths in 16 bits
constexpr double kHumidityMin = -5, kHumidityMax = 105;        // readers limit humidity to this range

// Two decimals, for the values quoted in error texts.
std::string Value2(double v) { return Format("%1.2f", {v}); }

void CheckTextLength(const std::string& option, const std::string& text, std::size_t most) {
  // The limit is checked against text.size().
  if (text.size() > most)
    throw EUsage(option + " holds at most " + std::to_string(most) + " characters, not " + std::to_string(text.size()) +
                 " ('" + text + "')");
}

// Refuses what a logger cannot store and returns warnings for samples the reader will limit.
std::vector<std::string> CheckStorable(const sim::TLoggerDescription& d) {
  // Checks run in this order and the first failure throws, so only one refusal is reported per
  // run.
  CheckTextLength("--owner", d.OwnerName, 8);
  for (const auto& line : d.UserData) CheckTextLength("--user-data", line, 40);
  for (const auto& field : d.UserFields) {
    CheckTextLength("--field NAME", field.Name, 16);
    CheckTextLength("--field TEXT", field.Text, 64);
  }
  for (const auto& p : d.TemperaturePoints)
    if (!(p.Value >= -273.15 && p.Value <= kStoredMax && p.Correction >= -30 && p.Correction <= 30))
      throw EUsage("--t-cal " + Value2(p.Value) + ":" + Value2(p.Correction) +
                   ": a logger keeps temperature points from -273.15 to 327.67 degC with corrections from -30 to 30");
  for (const auto& p : d.HumidityPoints)
    if (!(p.Value >= kHumidityMin && p.Value <= kHumidityMax && p.Correction >= -20 && p.Correction <= 20))
      throw EUsage("--h-cal " + Value2(p.Value) + ":" + Value2(p.Correction) +
                   ": a logger keeps humidity points from -5 to 105 %RH with corrections from -20 to 20");
  // A channel that is not logged is not checked at all; with --mode t, a --humidity of 200 passes.
  const bool withT = d.Logging != sim::TLogging::Humidity, withH = d.Logging != sim::TLogging::Temperature;
  if (withH && !(d.Humidity.Base >= kHumidityMin && d.Humidity.Base <= kHumidityMax))
    throw EUsage("--humidity " + Value2(d.Humidity.Base) + ": a logger reads humidity from -5 to 105 %RH");
  if (withT && !(d.Temperature.Base >= kStoredMin && d.Temperature.Base <= kStoredMax))
    throw EUsage("--temperature " + Value2(d.Temperature.Base) +
                 ": a logger stores temperatures from -327.67 to 327.67 degC");

  // Drift, steps, dips and noise can carry samples beyond the range too.
  std::vector<std::string> warnings;
  int beyondT = 0, beyondH = 0, firstT = 0, firstH = 0;
  // Every sample is evaluated in hours since the first; with a 60 s period, sample 90 lies at 1.5
  // hours.
  for (int i = 0; i < d.SampleCount; ++i) {
    const double hours = i * d.SamplePeriodSeconds / 3600.0;
    if (withT) {
      const double t = d.Temperature.ValueAt(hours, i);
      // A temperature counts as storable while it rounds to hundredths inside the range: 327.674
      // passes, 327.675 does not. beyondT++ == 0 keeps the 1-based number of the first one
      // outside.
      if (!(t >= kStoredMin - 0.005 && t < kStoredMax + 0.005) && beyondT++ == 0) firstT = i + 1;
    }
    if (withH) {
      const double h = d.Humidity.ValueAt(hours, i);
      if (!(h >= kHumidityMin && h <= kHumidityMax) && beyondH++ == 0) firstH = i + 1;
    }
  }
  // Temperature samples outside the range are an error; humidity samples outside it only give a
  // warning.
  if (beyondT > 0)
    throw EUsage(std::to_string(beyondT) + " temperature samples (the first is sample " + std::to_string(firstT) +
                 ") fall outside -327.67 .. 327.67 degC, which a logger cannot store; change the drift, steps or noise");
  if (beyondH > 0)
    warnings.push_back(std::to_string(beyondH) + " humidity samples (the first is sample " + std::to_string(firstH) +
                       ") fall outside -5 .. 105 %RH; they are read as -5 or 105");
  return warnings;
}

// What a structured file is written with, beside the logger description.
struct TStructuredOptions {
  TKVXWriteOptions Write;
  sim::TMetaDataProtection Protection;
  std::string Given;  // the first structured-file option on the command line, if any
};

// A name the loading front reads as a structured file.
bool IsStructuredFileName(const std::string& file) {
  // Asks DataFileFormatFor for the name's format and compares its extension, so the file name
  // alone chooses the structured writer.
  return std::string_view(DataFileFormatFor(file).Extension) == ".kvx";
}

void WriteKVXText(const std::string& text, const std::string& file) {
  // AtomicWriteFile reports failure as an error number, turned into text with strerror. The
  // runtime_error ends in Simulate's general handler with kExitFailed.
  if (const int error = AtomicWriteFile(file, text); error != 0)
    throw std::runtime_error("cannot write " + file + ": " + std::strerror(error));
}

// One object shared by every option handler and the action. d starts as a default
// TLoggerDescription except for Logging, which AddSimulateCommand sets.
struct TSimulateOptions {
  sim::TLoggerDescription d;
  TStructuredOptions Structured;
  bool ModeGiven = false;
  bool Force = false;
  std::string File;
  std::string DemoFolder;
  // Kept as a double, as --seed stores it. --seed allows at most 2^52, which a double holds
  // exactly, so the conversion to the 64-bit noise seeds loses nothing.
  double Seed = 1;
};

int WriteDemo(const std::string& folder, bool force, std::ostream& out, std::ostream& err) {
  // The folder may hold the user's edits of an earlier demo.
  std::error_code ec;
  // Refused without --force when the path exists and is not an empty folder. An existing file of
  // that name or a folder with files in it stops here; an empty folder does not.
  if (!force && std::filesystem::exists(folder, ec) &&
      !(std::filesystem::is_directory(folder, ec) && std::filesystem::is_empty(folder, ec))) {
    err << "qvs-cli simulate: " << folder << " exists; use --force to write the demo over it\n";
    return kExitFailed;
  }
  // Any exception from writing the demo becomes an error message and kExitFailed.
  try {
    const TDemoResult demo = WriteDemoProject(folder);
    out << "Demo project written: " << demo.ProjectFile << "\n"
        << "  " << demo.LoggerFiles << " logger files and the reference " << demo.ReferenceFile << "\n"
        << "Run it with: qvs-cli run \"" << demo.ProjectFile << "\"\n";
    return kExitOK;
  } catch (const std::exception& e) {
    err << "qvs-cli simulate: " << e.what() << "\n";
    return kExitFailed;
  }
}

int Simulate(TSimulateOptions& o, std::ostream& out, std::ostream& err) {
  sim::TLoggerDescription& d = o.d;
  const std::string& file = o.File;
  // The mode defaults to temperature and humidity, but without --mode, versions 5 and 6 fall back
  // to temperature only. An explicit --mode is left as given.
  if (!o.ModeGiven && d.Version < 7) d.Logging = sim::TLogging::Temperature;
  d.Temperature.NoiseSeed = static_cast<std::uint64_t>(o.Seed);
  // The humidity channel gets the next seed, so the two channels never share a noise seed.
  d.Humidity.NoiseSeed = static_cast<std::uint64_t>(o.Seed) + 1;

  // Checked before storability and before the file is looked at, so a misplaced structured option
  // is reported even when FILE exists.
  if (!IsStructuredFileName(file) && !o.Structured.Given.empty())
    throw EUsage(o.Structured.Given + " is for structured files; FILE must end in .kvx");
  // CheckStorable throws for anything refused; what comes back are only warnings, printed and not
  // fatal.
  for (const std::string& warning : CheckStorable(d)) err << "qvs-cli simulate: warning: " << warning << "\n";

  std::error_code ec;
  // An existing FILE needs --force; a failed exists check counts as not existing.
  if (!o.Force && std::filesystem::exists(file, ec)) {
    err << "qvs-cli simulate: " << file << " exists; use --force to overwrite it\n";
    return kExitFailed;
  }
  try {
    if (IsStructuredFileName(file)) {
      const TKV6LoggerDataSet ds = sim::StructuredDataSet(d, o.Structured.Protection);
      const TKVXWriteOptions& w = o.Structured.Write;
      const std::string text = KVXFileText(ds, w);
      WriteKVXText(text, file);
      // The counts come from the built data set's first two channels, and the size from the
      // encoded text.
      out << "Wrote " << file << ": " << EncodingFormatText(w.Encoding) << ", serial "
          << SerialNumberText(d.SerialNumber) << ", " << ds.Channels[0].Samples.size() << " temperature and "
          << ds.Channels[1].Samples.size() << " humidity samples, " << text.size() << " bytes, digest "
          << HashFormatText(w.Hash) << (w.PassPhrase.empty() ? "" : " under the given pass phrase")
          << (w.ChangeBodyAfterDigest || !w.OmitKeys.empty() || !w.RawValues.empty() ? " (damaged on purpose)" : "")
          << "\n";
    } else {
      const auto written = sim::WriteLegacyFile(d, file);
      // For the ready and start-delay states, the printed counts are zero whatever the written
      // buffers hold.
      const bool logs = d.State == sim::TLoggerState::Logging || d.State == sim::TLoggerState::Stopped;
      out << "Wrote " << file << ": version " << d.Version << ", serial " << SerialNumberText(d.SerialNumber) << ", "
          << (logs ? written.RawTemperature.size() : 0) << " temperature and "
          << (logs ? written.RawHumidity.size() : 0) << " humidity samples, " << written.Bytes.size() << " bytes\n";
    }
  } catch (const sim::ESimulatorError& e) {
    err << "qvs-cli simulate: " << e.what() << "\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    err << "qvs-cli simulate: " << e.what() << "\n";
    return kExitFailed;
  }
  return kExitOK;
}

using THandler = std::function<void(const std::string&)>;

// One option of the logger description: its group in the help, the form of its value, its help
// line, whether it may be given more than once, and what it sets.
struct TSimulateOption {
  const char* Name;
  const char* Group;
  const char* Value;
  const char* Help;
  bool Repeatable;
  THandler Set;
};

// The handlers capture references into o, so o must outlive the returned table and the parser that
// calls them. Each handler throws EUsage on text it cannot take.
std::vector<TSimulateOption> LoggerOptions(TSimulateOptions& o) {
  sim::TLoggerDescription& d = o.d;
  const char* const kLogger = "Logger";
  const char* const kSamples = "Samples";
  const char* const kCalibration = "Calibration and data";
  return {
      {"--version", kLogger, "N", "file format version 5..8 (default 8; 5 and 6 hold temperature only)", false,
       [&d](const std::string& v) { d.Version = static_cast<int>(Integer("--version", v, 5, 8)); }},
      {"--serial", kLogger, "N", "serial number: NUMBER (of kind 1) or KIND:NUMBER[:SUBKIND]\n(default 1:4711)", false,
       [&d](const std::string& v) { d.SerialNumber = SerialOption(v); }},
      {"--firmware", kLogger, "CODE", "firmware code 0..255 (default 214)", false,
       [&d](const std::string& v) { d.FirmwareCode = static_cast<std::uint8_t>(Integer("--firmware", v, 0, 255)); }},
      {"--mode", kLogger, "t|h|th", "logged quantities (default th; t for versions 5 and 6)", false,
       [&o, &d](const std::string& v) {
         // Recorded before the value is checked, so Simulate keeps the mode as given instead of
         // choosing it by version.
         o.ModeGiven = true;
         if (v == "t") d.Logging = sim::TLogging::Temperature;
         else if (v == "h") d.Logging = sim::TLogging::Humidity;
         else if (v == "th") d.Logging = sim::TLogging::TemperatureHumidity;
         else throw EUsage("--mode is t, h or th, not '" + v + "'");
       }},
      {"--state", kLogger, "STATE", "ready, delay, logging or stopped (default stopped)", false,
       [&d](const std::string& v) {
         if (v == "ready") d.State = sim::TLoggerState::Ready;
         else if (v == "delay") d.State = sim::TLoggerState::StartDelay;
         else if (v == "logging") d.State = sim::TLoggerState::Logging;
         else if (v == "stopped") d.State = sim::TLoggerState::Stopped;
         else throw EUsage("--state is ready, delay, logging or stopped, not '" + v + "'");
       }},
      {"--owner", kLogger, "TEXT", "owner name (8 characters)", false, [&d](const std::string& v) { d.OwnerName = v; }},
      {"--user-data", kLogger, "LINE", "a line of user data (up to 5, 40 characters each)", true,
       [&d](const std::string& v) { d.UserData.push_back(v); }},
      {"--tsn", kLogger, "N", "trip sequence number (default 1)", false,
       [&d](const std::string& v) { d.TSN = static_cast<std::int32_t>(Integer("--tsn", v, 0, 99999999)); }},

      {"--start", kSamples, "DATETIME",
       "first sample, \"YYYY-MM-DD HH:MM:SS\" in the logger's time\n(default 2024-03-01 08:00:00)", false,
       [&d](const std::string& v) { d.FirstSampleTime = DateTimeOption("--start", v); }},
      {"--period", kSamples, "SECONDS", "sample period, an even number of seconds (default 60)", false,
       [&d](const std::string& v) { d.SamplePeriodSeconds = static_cast<int>(Integer("--period", v, 2, 131070)); }},
      {"--count", kSamples, "N", "samples per quantity, 0..32768 (default 1440)", false,
       [&d](const std::string& v) { d.SampleCount = static_cast<int>(Integer("--count", v, 0, 32768)); }},
      {"--start-delay", kSamples, "SECONDS", "programmed start delay (default 0)", false,
       [&d](const std::string& v) { d.StartDelaySeconds = static_cast<int>(Integer("--start-delay", v, 0, 131068)); }},
      {"--temperature", kSamples, "VALUE", "temperature base value, degC (default 20)", false,
       [&d](const std::string& v) { d.Temperature.Base = Number("--temperature", v); }},
      {"--humidity", kSamples, "VALUE", "humidity base value, %RH (default 50)", false,
       [&d](const std::string& v) { d.Humidity.Base = Number("--humidity", v); }},
      {"--t-drift", kSamples, "D", "temperature drift per day", false,
       [&d](const std::string& v) { d.Temperature.DriftPerDay = Number("--t-drift", v); }},
      {"--h-drift", kSamples, "D", "humidity drift per day", false,
       [&d](const std::string& v) { d.Humidity.DriftPerDay = Number("--h-drift", v); }},
      {"--t-noise", kSamples, "SD", "temperature noise: Gaussian with this standard deviation", false,
       [&d](const std::string& v) { d.Temperature.NoiseStdDev = Number("--t-noise", v); }},
      {"--h-noise", kSamples, "SD", "humidity noise: Gaussian with this standard deviation", false,
       [&d](const std::string& v) { d.Humidity.NoiseStdDev = Number("--h-noise", v); }},
      {"--t-step", kSamples, "H:CHANGE", "a temperature step CHANGE after H hours (repeatable)", true,
       [&d](const std::string& v) {
         // Steps accumulate in the order given; --t-step 2:1.5 adds a step of 1.5 at hour 2.
         const auto [h, c] = Pair("--t-step", v);
         d.Temperature.Steps.push_back({h, c});
       }},
      {"--h-step", kSamples, "H:CHANGE", "a humidity step CHANGE after H hours (repeatable)", true,
       [&d](const std::string& v) {
         const auto [h, c] = Pair("--h-step", v);
         d.Humidity.Steps.push_back({h, c});
       }},
      {"--t-cold-spot", kSamples, "H:DUR:DEPTH",
       "a temperature dip of DEPTH from H hours lasting DUR hours\n(repeatable)", true,
       [&d](const std::string& v) {
         // Exactly three parts are needed; '1:2' and '1:2:3:4' are refused before any number is
         // read.
         const auto p = Split(v, ':');
         if (p.size() != 3) throw EUsage("--t-cold-spot needs H:DUR:DEPTH, not '" + v + "'");
         d.Temperature.ColdSpots.push_back(
             {Number("--t-cold-spot", p[0]), Number("--t-cold-spot", p[1]), Number("--t-cold-spot", p[2])});
       }},
      {"--h-cold-spot", kSamples, "H:DUR:DEPTH", "a humidity dip, as --t-cold-spot (repeatable)", true,
       [&d](const std::string& v) {
         const auto p = Split(v, ':');
         if (p.size() != 3) throw EUsage("--h-cold-spot needs H:DUR:DEPTH, not '" + v + "'");
         d.Humidity.ColdSpots.push_back(
             {Number("--h-cold-spot", p[0]), Number("--h-cold-spot", p[1]), Number("--h-cold-spot", p[2])});
       }},
      {"--seed", kSamples, "N", "noise seed (default 1)", false,
       [&o](const std::string& v) { o.Seed = static_cast<double>(Integer("--seed", v, 0, 1LL << 52)); }},

      {"--t-cal", kCalibration, "VALUE:CORR", "temperature calibration point, degC (up to 3)", true,
       [&d](const std::string& v) {
         const auto [value, corr] = Pair("--t-cal", v);
         d.TemperaturePoints.push_back({value, corr});
       }},
      {"--h-cal", kCalibration, "VALUE:CORR", "humidity calibration point, %RH (up to 2)", true,
       [&d](const std::string& v) {
         const auto [value, corr] = Pair("--h-cal", v);
         d.HumidityPoints.push_back({value, corr});
       }},
      {"--check-word", kCalibration, "N", "store this check word instead of the one that makes the points\ncount",
       false,
       [&d](const std::string& v) {
         // The range keeps the value within int16, so the cast cannot wrap.
         d.CheckWord = static_cast<std::int16_t>(Integer("--check-word", v, -32768, 32767));
       }},
      {"--marker", kCalibration, "N", "a marker on sample N, 1-based (repeatable, up to 100)", true,
       [&d](const std::string& v) { d.Markers.push_back(static_cast<int>(Integer("--marker", v, 0, 65535))); }},
      {"--field", kCalibration, "NAME=TEXT", "a user field (up to 10; version 5 keeps the first text only)", true,
       [&d](const std::string& v) {
         // Split at the first '=', so the text may hold '='. For example, 'Room=A=1' gives name
         // 'Room' and text 'A=1', and '=x' gives an empty name.
         const auto eq = v.find('=');
         if (eq == std::string::npos) throw EUsage("--field needs NAME=TEXT, not '" + v + "'");
         d.UserFields.push_back({v.substr(0, eq), v.substr(eq + 1)});
       }},
      {"--manufactured", kCalibration, "DATE", "manufacture date, \"YYYY-MM-DD\"", false,
       [&d](const std::string& v) { d.ManufactureDate = DateTimeOption("--manufactured", v); }},
      {"--recal-days", kCalibration, "N", "recalibration period in days", false,
       [&d](const std::string& v) { d.RecalPeriodDays = static_cast<int>(Integer("--recal-days", v, 0, 65535)); }},
      {"--grace-days", kCalibration, "N", "grace period in days", false,
       [&d](const std::string& v) { d.GraceDays = static_cast<int>(Integer("--grace-days", v, 0, 255)); }},
      {"--recal-expiry", kCalibration, "DATE", "programmed recalibration expiry, \"YYYY-MM-DD\"", false,
       [&d](const std::string& v) { d.ProgrammedRecalExpiry = DateTimeOption("--recal-expiry", v); }},
  };
}

// The options of structured files (FILE ending in .kvx).
std::vector<TSimulateOption> StructuredOptions(TSimulateOptions& o) {
  // These handlers write into o.Structured only. Whether the options may be used at all is decided
  // in the action and in Simulate from FILE's name.
  TStructuredOptions& s = o.Structured;
  const char* const kStructured = "Structured file (.kvx)";
  const char* const kDamage = "Damaged structured files";
  return {
      {"--encoding", kStructured, "xml|json|json-formatted", "the file's encoding (default xml)", false,
       [&s](const std::string& v) {
         if (v == "xml") s.Write.Encoding = efXML;
         else if (v == "json") s.Write.Encoding = efJSON;
         else if (v == "json-formatted") s.Write.Encoding = efJSONFormatted;
         else throw EUsage("--encoding is xml, json or json-formatted, not '" + v + "'");
       }},
      {"--hash", kStructured, "sha256|test|none", "the digest of the body (default sha256)", false,
       [&s](const std::string& v) {
         // HashFormatFromName does the name parsing; hfUnknown marks any name it does not know.
         const TKV6HashFormat h = HashFormatFromName(v);
         if (h == hfUnknown) throw EUsage("--hash is sha256, test or none, not '" + v + "'");
         s.Write.Hash = h;
       }},
      {"--pass-phrase", kStructured, "TEXT",
       "the pass phrase the digest is made under (default empty: the\nprogram finds \"Digest OK\")", false,
       [&s](const std::string& v) { s.Write.PassPhrase = v; }},
      {"--metadata", kStructured, "COMPRESSION/ENCRYPTION",
       "how the memory images are protected: COMPRESSION none, test or\nzip; ENCRYPTION none, test or aes256 "
       "(default zip/aes256)",
       false,
       [&s](const std::string& v) {
         // Both halves must parse: 'zip/aes256' passes, 'zip' alone is refused, and the parsed
         // pair replaces the whole protection at once.
         const auto p = Split(v, '/');
         const auto c = p.size() == 2 ? CompressionFormatFromName(p[0]) : std::nullopt;
         const auto e = p.size() == 2 ? EncryptionFormatFromName(p[1]) : std::nullopt;
         if (!c || !e)
           throw EUsage("--metadata needs COMPRESSION/ENCRYPTION (none, test or zip / none, test or aes256), not '" +
                        v + "'");
         s.Protection = {*c, *e};
       }},
      {"--omit", kDamage, "KEY", "leave the key out wherever it stands (repeatable), e.g.\nCompressionFormat", true,
       [&s](const std::string& v) {
         if (v.empty()) throw EUsage("--omit needs a key name");
         s.Write.OmitKeys.insert(v);
       }},
      {"--set", kDamage, "KEY=VALUE",
       "write VALUE for the key as it stands, unchecked and unescaped\n(repeatable): an out-of-range "
       "number (AlarmDelay=300), a text\nwhere a number stands (SamplePeriod='\"one\"' in JSON), an\nunknown "
       "format name",
       true,
       [&s](const std::string& v) {
         const auto eq = v.find('=');
         // The key may not be empty but the value may. A later --set of the same key replaces the
         // earlier value, so A=1 then A=2 writes 2.
         if (eq == std::string::npos || eq == 0) throw EUsage("--set needs KEY=VALUE, not '" + v + "'");
         s.Write.RawValues[v.substr(0, eq)] = v.substr(eq + 1);
       }},
  };
}

}  // namespace

void AddSimulateCommand(CLI::App& cli, TCommandIO& io) {
  auto o = std::make_shared<TSimulateOptions>();
  // The default mode is set here, so an untouched d describes a temperature and humidity logger
  // unless Simulate drops humidity for versions 5 and 6.
  o->d.Logging = sim::TLogging::TemperatureHumidity;
  CLI::App* simulate =
      AddCommand(cli, "simulate", "write a simulated logger data file (.kv or .kvx), or the demo project", kText,
                 kExitStatusText);
  simulate->add_option("FILE", o->File, "the logger data file to write: .kvx for a structured file");
  std::vector<CLI::Option*> loggerOptions, structuredOptions;
  std::vector<TSimulateOption> options = LoggerOptions(*o);
  // Index of the first structured option in the combined table, used to sort the registered
  // options into the two lists.
  const std::size_t structuredFrom = options.size();
  for (TSimulateOption& option : StructuredOptions(*o)) options.push_back(std::move(option));
  for (std::size_t i = 0; i < options.size(); ++i) {
    TSimulateOption& option = options[i];
    // A value given twice: the last counts, as it did before, unless the option is repeatable.
    const auto set = [set = std::move(option.Set)](const CLI::results_t& values) {
      for (const std::string& v : values) set(v);
      return true;
    };
    CLI::Option* added = simulate->add_option(option.Name, set, option.Help)
                             ->type_name(option.Value)
                             ->group(option.Group)
                             ->multi_option_policy(option.Repeatable ? CLI::MultiOptionPolicy::TakeAll
                                                                     : CLI::MultiOptionPolicy::TakeLast);
    // Every table option, structured ones included, goes into loggerOptions, so all of them are
    // refused with --demo. Only the structured ones also go into structuredOptions.
    loggerOptions.push_back(added);
    if (i >= structuredFrom) structuredOptions.push_back(added);
  }
  CLI::Option* changeBody =
      simulate->add_flag("--change-body", o->Structured.Write.ChangeBodyAfterDigest,
                         "change the body after its digest was made: the first temperature\nsample 0.5 higher")
          ->group("Damaged structured files");
  // --change-body is a plain flag outside the table, added to both lists by hand.
  loggerOptions.push_back(changeBody);
  structuredOptions.push_back(changeBody);
  CLI::Option* demo = simulate->add_option("--demo", o->DemoFolder, "write the demonstration validation into FOLDER")
                          ->type_name("FOLDER")
                          ->group("Demo");
  simulate->add_flag("--force", o->Force, "overwrite FILE, or write the demo into a FOLDER that is not empty")
      ->group("Output");

  SetAction(*simulate, io, [o, demo, loggerOptions, structuredOptions, &io] {
    // With --demo, FILE and any logger or structured option are usage errors; --force is the only
    // other option that counts.
    if (demo->count() > 0) {
      if (!o->File.empty()) throw EUsage("--demo writes a whole folder; give no FILE with it");
      for (const CLI::Option* option : loggerOptions)
        if (option->count() > 0) throw EUsage(option->get_name() + " describes one logger; it does not go with --demo");
      return WriteDemo(o->DemoFolder, o->Force, io.Out, io.Err);
    }
    // Without --demo a FILE is required, since the positional itself is not marked required.
    if (o->File.empty()) throw EUsage("no FILE given");
    // Given becomes the name of the first structured option, in registration order, that was used;
    // Simulate refuses it when FILE is not a .kvx name.
    for (const CLI::Option* option : structuredOptions)
      if (option->count() > 0 && o->Structured.Given.empty()) o->Structured.Given = option->get_name();
    return Simulate(*o, io.Out, io.Err);
  });
}

}  // namespace qvs::cli
