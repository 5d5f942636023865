/*
 * Turns the reference settings of each quantity into its reference series, its short and long
 * description texts and, for file sources, a record of the file that was read.
 * ReadTemperatureReference and ReadHumidityReference run ReadReference inside a catch-all.
 * ReadReference clears the descriptions and the source record, then acts on the configured kind: a
 * generated constant, readings from the live log, an ASCII or CSV file, the run's mean series, or
 * another logger's data file. Every failure is reported through ReportProcessingError rather than
 * returned to the caller. ReferenceSummary describes the same settings for reports without reading
 * anything.
 */
#include "reference/ReferenceSources.h"

#include <sys/stat.h>

#include <cmath>
#include <exception>
#include <optional>

#include "core/DataFileList.h"
#include "core/FileAccess.h"
#include "core/Format.h"
#include "core/LoggerData.h"
#include "core/Processing.h"
#include "core/TextForms.h"
#include "reference/CSVDatafile.h"
#include "reference/ReferenceConversions.h"

namespace qvs {
namespace {

// Help topic numbers passed with each processing error to ReportProcessingError.
constexpr int kNoHelp = 0;
constexpr int kNoLogSamplesHelp = 1323;
constexpr int kNoHumiditySamplesHelp = 1322;
constexpr int kNoTemperatureSamplesHelp = 1324;
constexpr int kFileNotFoundHelp = 1328;
constexpr int kLoggerFileHelp = 1350;
constexpr int kExceptionHelp = 1318;

// Why a reference file cannot be read before it is opened: "" when it is a regular file, the
// reason when it is something else (a folder, a named pipe, a device), nullopt when it is missing.
std::optional<std::string> ReferenceFileProblem(const std::string& path) {
  // stat follows links, so a link to a regular file counts as a regular file.
  struct stat st {};
  // An empty path and any stat failure both count as missing, which makes CheckReferenceFile fall
  // through to its "not chosen" or "not found" message.
  if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
  return NotRegularFileReason(st.st_mode);
}

// The file's last-write time as a local date-time.
TDateTime FileDateLocal(const std::string& path) {
  struct stat st {};
  // A file that cannot be stat'ed gives date-time 0, not an error.
  if (stat(path.c_str(), &st) != 0) return 0;
  // Whole seconds plus nanoseconds, so sub-second write times are kept before the conversion to
  // local time.
  const double unixSeconds = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
  return UniversalToLocal(UnixToDateTime(unixSeconds));
}

// Sends the same text to the output pane and the status line.
void Progress(TQVSContext& ctx, const std::string& text) {
  ctx.Console.WriteOutput(text);
  ctx.Console.SetStatus(text);
}

// True when the reference file is a regular file; otherwise reports "<kind> <quantity> reference
// file not found: <expanded path>", that none is chosen, or what the path is instead of a file.
bool CheckReferenceFile(TQVSContext& ctx, const std::string& kind, const std::string& name, const std::string& path) {
  const std::optional<std::string> problem = ReferenceFileProblem(path);
  // Only an engaged but empty reason means a regular file; an engaged, non-empty reason means the
  // path exists as something else.
  if (problem && problem->empty()) return true;
  if (problem)
    ReportProcessingError(ctx, Format("%s %s reference file %s: %s", {kind, name, ExpandFileName(path), *problem}),
                          kFileNotFoundHelp);
  else if (Trim(path).empty())
    ReportProcessingError(ctx, Format("No %s %s reference file chosen", {kind, name}), kFileNotFoundHelp);
  else
    ReportProcessingError(ctx, Format("%s %s reference file not found: %s", {kind, name, ExpandFileName(path)}),
                          kFileNotFoundHelp);
  return false;
}

void ReadReference(TQVSContext& ctx, bool temperature, TReferenceSampleLog* log) {
  TQuantityResults& results = temperature ? ctx.Results.Temperature : ctx.Results.Humidity;
  const TReferenceOptions& o = temperature ? ctx.Options.TemperatureReference : ctx.Options.HumidityReference;
  TReferenceRecord& ref = results.Reference;
  const std::string name = temperature ? "temperature" : "humidity";
  const TFormatSettings& fs = ctx.FormatSettings;
  // The descriptions and the source record are reset first, so a source that fails leaves them
  // empty (the logger kind sets its texts even then).
  ref.ReferenceShortText.clear();
  ref.ReferenceLongText.clear();
  ref.Source = TSourceFile{};

  switch (o.Source) {
    case rdsConstant:
      // The constant covers the run's extents: from the earliest start to the latest end, at the
      // shortest period. The texts are set only when generation succeeds.
      if (GenerateConstantReference(ctx, name, ref.Series, o.Constant, results.Extents.EarliestStart,
                                    results.Extents.LatestEnd, results.Extents.ShortestPeriod)) {
        ref.ReferenceShortText = Format("%1.3f", {o.Constant}, fs);
        ref.ReferenceLongText = Format("Constant value of %1.3f", {o.Constant}, fs);
      }
      break;

    case rdsReferenceLog:
      if (temperature) {
        Progress(ctx, "Reading temperature reference data from log");
        // The result is not checked; on failure ReadReferenceFromLog has already reported and
        // cleared the series, while the descriptions below are still set.
        ReadReferenceFromLog(ctx, log, results.Extents.EarliestStart, results.Extents.LatestEnd, ref.Series);
      } else {
        // The live instrument logs temperature only.
        ref.Series.Clear();
      }
      ref.ReferenceShortText = "Log";
      ref.ReferenceLongText = "QVS reference log file";
      break;

    case rdsASCII: {
      const std::string& path = o.ASCIIFile;
      if (!CheckReferenceFile(ctx, "ASCII", name, path)) break;
      Progress(ctx, Format("Reading %s reference data from ASCII file %s", {name, path}));
      // Only the date part is used, taken either from the file's last-write time or from the
      // configured date.
      const TDateTime startDate = o.UseASCIIDate ? DateOf(FileDateLocal(path)) : DateOf(o.UseThisDate);
      if (ReadDataFromASCIIReferenceFile(ctx, path, ref.Series, startDate, ASCIIReferenceOptions(ctx, temperature),
                                         &ref.Source)) {
        ref.ReferenceShortText = "ASCII";
        ref.ReferenceLongText = "ASCII file " + ExtractFileName(path);
      }
      break;
    }

    case rdsMean: {
      // Copies results.MeanSeries as it stands at this point, field by field, so it takes whatever
      // mean the run has already computed.
      const TSampleRecord& mean = results.MeanSeries.Series;
      ref.Series.Clear();
      ref.Series.StartTime = mean.StartTime;
      ref.Series.SamplePeriod = mean.SamplePeriod;
      ref.Series.Values = mean.Values;
      ref.ReferenceShortText = "Mean";
      ref.ReferenceLongText = "Mean of " + name + " records";
      break;
    }

    case rdsLogger: {
      std::string serial;
      // serial comes back empty when the file cannot be read, so a failure leaves the short text
      // empty and the long text "Logger ".
      ReadReferenceFromLoggerFile(ctx, name, temperature, o.LoggerFile, ref.Series, serial, &ref.Source);
      ref.ReferenceShortText = serial;
      ref.ReferenceLongText = "Logger " + serial;
      break;
    }

    case rdsCSV: {
      // Blanks around the path or the channel ID are typing slips, for either quantity.
      const std::string path = Trim(o.CSVFile);
      if (!CheckReferenceFile(ctx, "CSV", name, path)) break;
      Progress(ctx, Format("Reading %s reference data from CSV file %s", {name, path}));
      // Cleared before the read, so the branch below can tell a match by ID from a match by column
      // number.
      ref.MatchedCSVChannelID.clear();
      // A column of -1 with a non-empty target asks the reader to search by channel ID. With a
      // channel number the target is empty. For example, a number of 3 gives column 3 and target
      // "".
      const int column = o.CSVUseChannelNumber ? o.CSVChannelNumber : -1;
      const std::string target = o.CSVUseChannelNumber ? std::string() : Trim(o.CSVChannelID);
      if (ReadDataFromCSVReferenceFile(ctx, path, column, target, ref.Series, ref.MatchedCSVChannelID,
                                       ref.MatchedCSVColumn, &ref.Source)) {
        const std::string file = ExtractFileName(path);
        if (!ref.MatchedCSVChannelID.empty()) {
          // Text for a match by ID, for example ID "T1" reads as ID "T1" from file ref.csv. A
          // column match gives "Col. 3" and "Column 3 from file ref.csv".
          ref.ReferenceShortText = Format("ID \"%s\"", {ref.MatchedCSVChannelID});
          ref.ReferenceLongText = Format("ID \"%s\" from file %s", {ref.MatchedCSVChannelID, file});
        } else {
          ref.ReferenceShortText = Format("Col. %d", {ref.MatchedCSVColumn});
          ref.ReferenceLongText = Format("Column %d from file %s", {ref.MatchedCSVColumn, file});
        }
      }
      break;
    }

    case rdsOVANChannel:
      // No source reads this channel: the series and descriptions stay as they are.
      break;

    default:  // rdsNone, and stored values outside the known kinds, which show as None
      ref.ReferenceShortText = "None";
      ref.ReferenceLongText = "None";
      break;
  }
}

std::string ReferenceSummary(const TQVSContext& ctx, bool temperature) {
  const TReferenceOptions& o = temperature ? ctx.Options.TemperatureReference : ctx.Options.HumidityReference;
  const TFormatSettings& fs = ctx.FormatSettings;
  switch (o.Source) {
    case rdsConstant:
      // Temperature uses three decimals through TemperatureText; humidity uses HumidityText's own
      // formatting.
      return "Constant value of " + (temperature ? TemperatureText(o.Constant, 3, fs) : HumidityText(o.Constant, fs));
    case rdsReferenceLog:
      return "Recorded log";
    case rdsASCII:
      return "ASCII samples from file " + ExtractFileName(o.ASCIIFile);
    case rdsMean:
      // Counts the loggers in the data file list that carry this quantity, not the loggers used by
      // a run.
      return Format("Mean of all %d loggers",
                    {temperature ? ctx.DataFileList.CountTemperature() : ctx.DataFileList.CountHumidity()});
    case rdsLogger:
      return "Samples from KV file " + ExtractFileName(o.LoggerFile);
    case rdsCSV:
      return "Samples from CSV file " + ExtractFileName(o.CSVFile);
    case rdsOVANChannel:
      return Format("Samples from OVAN channel %d", {o.OVANChannel});
    default:
      return "No reference selected";
  }
}

// A number from the log's text, 0 when it is not one.
double LogNumber(std::string_view text) {
  double v = 0;
  // Always parses with "." as the decimal separator, whatever the user's locale, so log lines read
  // the same on every machine.
  return TryTextToFloat(text, ".", v) ? v : 0.0;
}

// A failure nothing below caught (memory running out, above all) still stops the run cleanly.
void ReadReferenceSafely(TQVSContext& ctx, bool temperature, TReferenceSampleLog* log) {
  // Names the public entry point in the internal-error record.
  const char* location = temperature ? "ReadTemperatureReference" : "ReadHumidityReference";
  std::string message;
  try {
    ReadReference(ctx, temperature, log);
    // Normal completion returns here; failures ReadReference reports itself do not reach the
    // handlers.
    return;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown failure";
  }
  // Both the internal-error record and the processing error are written; the processing error is
  // what halts the run.
  ctx.RecordInternalError(location, message);
  ReportProcessingError(
      ctx, "Exception " + message + " reading the " + (temperature ? "temperature" : "humidity") + " reference",
      kExceptionHelp);
}

}  // namespace

void ReadTemperatureReference(TQVSContext& ctx, TReferenceSampleLog* log) { ReadReferenceSafely(ctx, true, log); }

void ReadHumidityReference(TQVSContext& ctx) { ReadReferenceSafely(ctx, false, nullptr); }

bool GenerateConstantReference(TQVSContext& ctx, const std::string& name, TSampleRecord& series, double value,
                               TDateTime start, TDateTime end, double period) {
  const TFormatSettings& fs = ctx.FormatSettings;
  // Stepping by a period that is not positive would never reach the end.
  if (!(period > 0) || !std::isfinite(period) || !std::isfinite(start) || !std::isfinite(end)) {
    ReportProcessingError(ctx,
                          Format("Constant %s reference not generated: the sample period (%s) is not greater than zero",
                                 {name, PeriodDurationText(period, fs)}),
                          kNoHelp);
    return false;
  }
  // The count is checked before anything is stored. For example, start to start + 10 periods needs
  // 10 + 1 = 11 samples. When end is before start the quotient is negative, the check passes, and
  // the loop adds no samples.
  if ((end - start) / period + 1 > kMaximumConstantSamples) {
    ReportProcessingError(ctx,
                          Format("Constant %s reference not generated: %s to %s at a period of %s needs more than "
                                 "%1.0f samples",
                                 {name, LongDateTimeText(start, fs), LongDateTimeText(end, fs),
                                  PeriodDurationText(period, fs), kMaximumConstantSamples}),
                          kNoHelp);
    return false;
  }
  series.Clear();
  series.StartTime = start;
  // Each time is computed from its step number, and the end is met within half a millisecond (the
  // resolution of date-times), so that rounding never drops the sample that lies on the end.
  constexpr double kTolerance = 0.5 * kOneMillisecond;
  for (long long i = 0;; ++i) {
    // Multiplying the step number, instead of adding the period repeatedly, keeps rounding error
    // from building up over long series.
    const TDateTime t = start + static_cast<double>(i) * period;
    if (t > end + kTolerance) break;
    series.Add(value);
  }
  series.SamplePeriod = period;

  auto& out = ctx.Console;
  const int count = series.Count();
  out.WriteOutput(Format("Constant %s reference source generated", {name}));
  out.WriteOutput(Format("    Samples: %6d", {count}, fs));
  out.WriteOutput(Format("    Value  : %3.3f", {value}, fs));
  out.WriteOutput(Format("    From   : %s", {LongDateTimeOrNone(start, fs)}));
  // The last sample's time is computed the same way as in the loop, so it can fall short of end by
  // up to one period.
  out.WriteOutput(Format("    To     : %s", {LongDateTimeOrNone(start + (count - 1) * period, fs)}));
  out.WriteOutput(Format("    Period : %s", {LongDurationText(period, fs)}));
  return true;
}

bool ReadReferenceFromLog(TQVSContext& ctx, TReferenceSampleLog* log, TDateTime start, TDateTime end,
                          TSampleRecord& series) {
  // Without a log the series is still cleared, so no earlier reference survives.
  if (!log) {
    series.Clear();
    ReportProcessingError(ctx, "The QVS reference log is not available", kNoLogSamplesHelp);
    return false;
  }
  // Both searches widen the interval by one minute on each side. The search returns 1 when no line
  // is earlier.
  const int first = log->FindLineByTime(start - kOneMinute);
  const int last = log->FindLineByTime(end + kOneMinute);
  series.Clear();
  int n = 0;
  TDateTime lastTime = 0;
  int line = first;
  // The do-while reads the first line even if last is before first.
  do {
    const std::string text = log->GetLine(line);
    // A reading line has 15 stamp characters, then 'R' at index 15, then the value up to the first
    // ';' after it or to the end. For example, 15 stamp characters followed by "R21.37;x" adds
    // 21.37. Text that is not a number reads as 0.
    if (text.size() >= 16 && text[15] == 'R') {
      const TDateTime stamp = LogNumber(std::string_view(text).substr(0, 15));
      const std::size_t semicolon = text.find(';', 16);
      const std::size_t length = semicolon == std::string::npos ? std::string::npos : semicolon - 16;
      series.Add(LogNumber(std::string_view(text).substr(16, length)));
      // The first reading sets the start time; each later one only moves lastTime.
      if (++n == 1) series.StartTime = stamp;
      lastTime = stamp;
    }
    ++line;
    // Checks for a halt request every tenth line; a halt returns false with the series partly
    // filled and no error reported here.
    if (line <= last && line % 10 == 0 && PollHalt(ctx)) return false;
    // The line the search gives for end + 1 minute is the last one before that time, so it is read
    // too: when the recording stopped inside the interval it is the last reading there is.
  } while (line <= last);

  // At least two readings are needed, because the period below divides by n - 1.
  if (n < 2) {
    ReportProcessingError(ctx, "No reference samples for test interval found in log", kNoLogSamplesHelp);
    return false;
  }
  // Average spacing plus one millisecond shared over the gaps. For example, readings at 0, 1 and 2
  // minutes give (2 min + 1 ms) / 2, which is 1 minute plus half a millisecond.
  series.SamplePeriod = (lastTime - series.StartTime + kOneMillisecond) / (n - 1);
  return true;
}

bool ReadReferenceFromLoggerFile(TQVSContext& ctx, const std::string& name, bool isTemperature, const std::string& path,
                                 TSampleRecord& series, std::string& serial, TSourceFile* source) {
  serial.clear();
  // serial and source are reset before any check, so every failure leaves both empty.
  if (source) *source = TSourceFile{};
  Progress(ctx, Format("Reading %s reference data from KV file %s", {name, path}));
  const std::optional<std::string> problem = ReferenceFileProblem(path);
  // Refuses a missing path and anything that is not a regular file before the loader is asked to
  // open it.
  if (!problem || !problem->empty()) {
    ReportProcessingError(ctx,
                          problem ? Format("Reference logger datafile %s: %s", {ExpandFileName(path), *problem})
                                  : Format("Reference logger datafile not found: %s", {ExpandFileName(path)}),
                          kFileNotFoundHelp);
    return false;
  }
  TLoggerData data;
  bool loaded = false;
  if (!ctx.Services) {
    data.ErrorText = "no data file loader is available";
  } else {
    try {
      // Only std::exception is caught here; any other throw from the loader reaches
      // ReadReferenceSafely.
      loaded = ctx.Services->LoadDataFile(path, data);
    } catch (const std::exception& e) {
      data.ErrorText = e.what();
    }
  }
  if (!loaded) {
    ReportProcessingError(ctx,
                          Format("Error reading reference logger file %s\r%s", {ExtractFileName(path), data.ErrorText}),
                          kLoggerFileHelp);
    return false;
  }
  serial = data.FormattedSerialNumber;
  series.Clear();
  // Start time and period are set before the empty-samples check, so they stay set when that check
  // fails.
  series.StartTime = data.FirstSampleTime;
  series.SamplePeriod = data.SamplePeriod;
  const TSampleList& samples = isTemperature ? data.SampleSet.TemperatureSamples : data.SampleSet.HumiditySamples;
  if (samples.Count() == 0) {
    ReportProcessingError(ctx,
                          Format(isTemperature ? "No temperature samples for use as reference in file %s"
                                               : "No humidity samples for use as reference in file %s",
                                 {path}),
                          isTemperature ? kNoTemperatureSamplesHelp : kNoHumiditySamplesHelp);
    return false;
  }
  series.Values = samples.Values;
  if (source) {
    source->Path = path;
    // The byte count is kept only when a SHA-256 came with it; otherwise it is 0.
    source->Bytes = data.SourceSHA256.empty() ? 0 : data.SourceBytes;
    source->SHA256 = data.SourceSHA256;
    source->Integrity = data.IntegrityText;
    source->Modified = FileDateLocal(path);
  }
  return true;
}

double TemperatureReferenceCorrection(const TProgramSettings& s, double x) {
  // The coefficients are passed in A, B, C, D order, which ReferenceCorrection takes as the
  // constant, linear, square and cube terms.
  return ReferenceCorrection({s.TRef_A, s.TRef_B, s.TRef_C, s.TRef_D}, x);
}

double HumidityReferenceCorrection(const TProgramSettings& s, double x) {
  return ReferenceCorrection({s.HRef_A, s.HRef_B, s.HRef_C, s.HRef_D}, x);
}

TASCIIReferenceOptions ASCIIReferenceOptions(const TQVSContext& ctx, bool isTemperature) {
  const TReferenceOptions& o = isTemperature ? ctx.Options.TemperatureReference : ctx.Options.HumidityReference;
  const TProgramSettings& s = ctx.Settings;
  TASCIIReferenceOptions options;
  options.TimeOffset = o.TimeOffset;
  options.IgnoreMalformedLines = o.IgnoreMalformedLines;
  options.ApplyCorrection = o.ApplyCorrection;
  // The same coefficients as TemperatureReferenceCorrection and HumidityReferenceCorrection, so
  // ASCII reads and direct corrections agree.
  options.Correction = isTemperature ? TReferenceCorrectionCoefficients{s.TRef_A, s.TRef_B, s.TRef_C, s.TRef_D}
                                     : TReferenceCorrectionCoefficients{s.HRef_A, s.HRef_B, s.HRef_C, s.HRef_D};
  return options;
}

std::string TemperatureReferenceSummary(const TQVSContext& ctx) { return ReferenceSummary(ctx, true); }

std::string HumidityReferenceSummary(const TQVSContext& ctx) { return ReferenceSummary(ctx, false); }

}  // namespace qvs
