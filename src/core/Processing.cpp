/*
 * Runs one validation pass over the project's data file list. DoProcessData guards against
 * re-entry, resets the run's results and notes, then calls RunSteps, whose steps share the
 * context; any step ends the run by setting Halted, which every later step checks. Problems are
 * reported through ReportStop, which shows the message in the status bar, the output pane and an
 * error box, and brings a tab forward. ReadDataFiles loads the files in list order, reading the
 * next file on a second thread when the services allow it.
 */
#include "core/Processing.h"

#include <exception>
#include <future>
#include <system_error>

#include "core/FileStatus.h"
#include "core/Format.h"
#include "core/Statistics.h"
#include "core/TextForms.h"

namespace qvs {
namespace {

// Clears the run flag and refreshes the actions however the run ends.
class TProcessingScope {
 public:
  // Sets the flag before refreshing, so the refreshed actions already see a run in progress.
  explicit TProcessingScope(TQVSContext& ctx) : Ctx(ctx) {
    Ctx.Processing = true;
    Ctx.Console.RefreshActions();
  }
  // Runs on normal return and on exception alike; the refresh is wrapped because a destructor that
  // throws while an exception is propagating terminates the program.
  ~TProcessingScope() {
    Ctx.Processing = false;
    try {
      Ctx.Console.RefreshActions();
    } catch (...) {
    }
  }
  TProcessingScope(const TProcessingScope&) = delete;
  TProcessingScope& operator=(const TProcessingScope&) = delete;

 private:
  TQVSContext& Ctx;
};

// status and box are format strings with one %s that receives message; setting Halted is what
// makes RunSteps and its callers stop at their next check.
void ReportStop(TQVSContext& ctx, const std::string& status, const std::string& box, const std::string& message,
                TTabSheet tab, int helpContext) {
  ctx.Console.SetStatus(Format(status, {message}));
  ctx.Console.WriteError(message);
  ctx.Console.ShowError(Format(box, {message}), helpContext);
  ctx.Console.ShowTab(tab);
  ctx.Halted = true;
}

// An upper summary limit below its lower limit would count every sample outside the limits.
bool SummaryLimitsOrdered(TQVSContext& ctx) {
  const TProjectOptions& o = ctx.Options;
  const TFormatSettings& fs = ctx.FormatSettings;
  // A quantity the options do not report is not checked. Example: an upper limit of 2 and a lower
  // limit of 8, with temperature reported, stops the run, and the humidity pair is then never
  // looked at.
  if (o.ReportsTemperature() && o.SummaryUpperTemperatureLimit < o.SummaryLowerTemperatureLimit) {
    ReportOptionError(ctx,
                      Format("The upper temperature limit (%s) is below the lower temperature limit (%s)",
                             {TemperatureText(o.SummaryUpperTemperatureLimit, 2, fs),
                              TemperatureText(o.SummaryLowerTemperatureLimit, 2, fs)}),
                      TTabSheet::SummaryReport, 0);
    return false;
  }
  if (o.ReportsHumidity() && o.SummaryUpperHumidityLimit < o.SummaryLowerHumidityLimit) {
    ReportOptionError(ctx,
                      Format("The upper humidity limit (%s) is below the lower humidity limit (%s)",
                             {HumidityText(o.SummaryUpperHumidityLimit, fs), HumidityText(o.SummaryLowerHumidityLimit, fs)}),
                      TTabSheet::SummaryReport, 0);
    return false;
  }
  return true;
}

// "Between these dates": the interval must end after it starts.
bool SummaryIntervalOrdered(TQVSContext& ctx) {
  if (ctx.Options.SummaryEntireLoggerRecord) return true;
  // Strictly later: an interval whose end equals its start also fails, with help context 1333.
  if (ctx.Options.SummaryEndDateTime() > ctx.Options.SummaryStartDateTime()) return true;
  ReportOptionError(ctx, "Summary report start date is after summary end date.", TTabSheet::SummaryReport, 1333);
  return false;
}

// "Between these dates": the interval must not lie wholly before or after the loggers' data.
bool SummaryIntervalMeetsData(TQVSContext& ctx) {
  if (ctx.Options.SummaryEntireLoggerRecord) return true;
  const TFormatSettings& fs = ctx.FormatSettings;
  const TDateTime s = ctx.Options.SummaryStartDateTime(), e = ctx.Options.SummaryEndDateTime();
  static constexpr const char* kBefore =
      "Summary report period is outside and prior to logger sample records.\r\n\r\n"
      "  Report start datetime: \t%s\r\n  Report end datetime:   \t%s\r\n\r\n  Samples start datetime:\t%s\r\n";
  static constexpr const char* kAfter =
      "Summary report period is outside and after logger sample records.\r\n\r\n"
      "  Report start datetime: \t%s\r\n  Report end datetime:   \t%s\r\n\r\n  Samples end datetime:  \t%s\r\n";
  // Each failure reports both interval ends and the data boundary that was missed, then returns
  // false to the caller.
  const auto report = [&](const char* text, TDateTime data, int help) {
    ReportOptionError(ctx, Format(text, {LongDateTimeText(s, fs), LongDateTimeText(e, fs), LongDateTimeText(data, fs)}),
                      TTabSheet::SummaryReport, help);
    return false;
  };
  const TQuantityExtents& t = ctx.Results.Temperature.Extents;
  const TQuantityExtents& h = ctx.Results.Humidity.Extents;
  // A quantity is tested only when it is reported and at least one file holds it, so an interval
  // is never rejected against extents of data that do not exist.
  const bool temperature = ctx.Options.ReportsTemperature() && ctx.DataFileList.CountTemperature() > 0;
  const bool humidity = ctx.Options.ReportsHumidity() && ctx.DataFileList.CountHumidity() > 0;
  // Only an interval lying wholly on one side fails; any overlap passes. Example: data from day
  // 100 (LatestStart) with s = 90 and e = 95 fails with help 1331, while s = 90 and e = 105
  // passes. Temperature is tested before humidity, and only the first failure is reported.
  if (temperature && s < t.LatestStart && e < t.LatestStart) return report(kBefore, t.LatestStart, 1331);
  if (temperature && s > t.EarliestEnd && e > t.EarliestEnd) return report(kAfter, t.EarliestEnd, 1329);
  if (humidity && s < h.LatestStart && e < h.LatestStart) return report(kBefore, h.LatestStart, 1331);
  if (humidity && s > h.EarliestEnd && e > h.EarliestEnd) return report(kAfter, h.EarliestEnd, 1329);
  return true;
}

// The files are taken in list order. When the services read files independently, the next file to
// read is read on another thread while one is taken in; a read is put into its entry only in the
// entry's turn, so the output keeps the list's order and a halt or an error leaves later entries
// as they were (a read ahead is then waited for and dropped).
void ReadDataFiles(TQVSContext& ctx) {
  TDataFileList& list = ctx.DataFileList;
  // Reading ahead needs run services that say they read concurrently; otherwise every file is read
  // in its own turn through LoadDataFileEntry.
  const bool ahead = ctx.Services && ctx.Services->ReadsConcurrently();
  // Data the file check read stand while the file is as it was then: each file is read once.
  const auto needsReading = [&list](int i) {
    const TQVSDataSet& e = list.Entry(i);
    return e.Enabled && e.FileStatus != fsUnreadable && !LoadedDataCurrent(list.Path(i), e);
  };
  // Without a thread to spare the file is read in its turn.
  const auto startReading = [&ctx, &list](int i) -> std::future<TDataFileRead> {
    TDataFileRead read;
    read.Data = list.Entry(i).LoggerData;  // the samples are shared, not copied
    try {
      // The task gets its own copies of the services pointer, the path and the read, so the worker
      // never touches the list. When no thread can be started, std::async throws
      // std::system_error; the empty future returned then has valid() false, which sends the entry
      // to LoadDataFileEntry below.
      return std::async(std::launch::async,
                        [services = ctx.Services, path = list.Path(i), read = std::move(read)]() mutable {
                          ReadDataFile(services, path, read);
                          return std::move(read);
                        });
    } catch (const std::system_error&) {
      return {};
    }
  };
  // At most one read ahead is pending: next holds it and nextIndex names its entry, or is -1. A
  // future from std::async blocks in its destructor until its task ends, which is how an early
  // return waits for a read ahead and drops it.
  std::future<TDataFileRead> next;
  int nextIndex = -1;
  for (int i = 0; i < list.Count(); ++i) {
    TQVSDataSet& entry = list.Entry(i);
    if (entry.Enabled) {
      const std::string name = ExtractFileName(list.Path(i));
      ctx.Console.SetStatus("Reading data file " + name);
      // A file the file check found unreadable (a folder, a named pipe, a device, a file that
      // failed to load) is not opened again: its reason stands.
      if (entry.FileStatus == fsUnreadable) {
        // This stops the whole run at the first such enabled entry; later entries are not read.
        ReportProcessingError(ctx, Format("Error reading data file %s\r%s", {name, entry.LoggerData.ErrorText}), 1315);
        return;
      }
      std::future<TDataFileRead> current;
      // The read started ahead for this entry is taken over, and the slot is freed so another read
      // can start.
      if (nextIndex == i) {
        current = std::move(next);
        nextIndex = -1;
      } else if (needsReading(i) && ahead) {
        current = startReading(i);
      }
      // Looks past disabled entries to the next enabled one. Example: entry 1 is disabled and
      // entry 2 is enabled and stale; while entry 0 is taken in, entry 2 is read ahead and is
      // taken over at i = 2. When the next enabled entry needs no reading, nothing starts and the
      // search repeats on the next turn.
      if (ahead && nextIndex < 0) {
        int j = i + 1;
        while (j < list.Count() && !list.Entry(j).Enabled) ++j;
        if (j < list.Count() && needsReading(j)) {
          next = startReading(j);
          nextIndex = j;
        }
      }
      bool loaded = true;
      // get() waits for the read to finish; TakeDataFileRead raises again what the reading raised,
      // and that reaches the catch in DoProcessData.
      if (current.valid()) loaded = TakeDataFileRead(entry, current.get());
      else if (needsReading(i)) loaded = LoadDataFileEntry(ctx, list.Path(i), entry);
      if (!loaded) {
        // Without run services, the message names the missing reader rather than the entry's error
        // text.
        const std::string why = ctx.Services ? entry.LoggerData.ErrorText : std::string("no data file reader");
        ReportProcessingError(ctx, Format("Error reading data file %s\r%s", {name, why}), 1315);
        return;
      }
      // Every enabled entry gets its series rebuilt, including one whose loaded data were still
      // current.
      RebuildSeries(entry);
    }
    // Polled after every entry, disabled ones included, so a halt lands between files.
    if (PollHalt(ctx)) return;
  }
}

void CheckSamplePeriods(TQVSContext& ctx) {
  // The extents are computed first, so the period test and the interval reset see the data just
  // read.
  ComputeRunExtents(ctx);
  const TQuantityExtents& t = ctx.Results.Temperature.Extents;
  const TQuantityExtents& h = ctx.Results.Humidity.Extents;
  if (!ctx.Options.SummaryDontReportDifferentSampleRates) {
    // At most one warning appears: the humidity periods are tested only when the temperature
    // periods agree.
    if (SamplePeriodsDiffer(t.LongestPeriod, t.ShortestPeriod))
      ctx.Console.ShowWarning("Temperature loggers have different sample periods", 1347);
    else if (SamplePeriodsDiffer(h.LongestPeriod, h.ShortestPeriod))
      ctx.Console.ShowWarning("Humidity loggers have different sample periods", 1346);
  }
  // A start before 1.0 counts as unset, and the interval is then reset from the data.
  if (ctx.Options.SummaryStartDateTime() < 1.0) ResetSummaryInterval(ctx);
}

// The steps of a run; each returns early once the run is halted.
void RunSteps(TQVSContext& ctx) {
  TOperatorConsole& con = ctx.Console;
  TDataFileList& list = ctx.DataFileList;

  con.SetStatus("Sorting data files");
  // Sorted before the counts are read; the files are later read in this sorted order.
  list.Sort();
  if (list.CountTemperature() + list.CountHumidity() == 0) {
    ReportProcessingError(ctx, "No valid enabled Kestova data files found", 1325);
    return;
  }
  // The option limits are checked before any file is read, so a bad limit stops the run without
  // loading anything.
  if (!SummaryLimitsOrdered(ctx)) return;

  ReadDataFiles(ctx);
  if (ctx.Halted) return;

  con.WriteOutput(Format("Data files found: %d (%d with temperature, %d with humidity)",
                         {list.Count(), list.CountTemperature(), list.CountHumidity()}));

  CheckSamplePeriods(ctx);
  if (ctx.Halted) return;

  BuildCrossLoggerSeries(ctx);
  if (ctx.Halted) return;

  // A reference is read only for a quantity that some file holds and that the report kind does not
  // exclude. The service may itself halt the run, hence the checks after each call.
  if (list.CountTemperature() > 0 && ctx.Options.ReportKind != rkHumidity && ctx.Services)
    ctx.Services->ReadTemperatureReference(ctx);
  if (ctx.Halted) return;
  if (list.CountHumidity() > 0 && ctx.Options.ReportKind != rkTemperature && ctx.Services)
    ctx.Services->ReadHumidityReference(ctx);
  if (ctx.Halted) return;

  // The interval order is tested before the summary windows are computed; the overlap test after
  // it uses the extents computed in CheckSamplePeriods.
  if (!SummaryIntervalOrdered(ctx)) return;
  ComputeSummaryWindows(ctx);
  if (!SummaryIntervalMeetsData(ctx)) return;

  if (!ComputeLoggerStatistics(ctx)) return;
  ComputeSamplePeriods(ctx);
  ComputeStatisticExtremes(ctx);
  ComputePooledStatistics(ctx);
  ComputeReferenceStatistics(ctx);
  BuildErrorSeries(ctx);
  if (ctx.Halted) return;
  ComputeSeriesWindowStatistics(ctx);
  if (ctx.Halted) return;

  con.SetStatus("Producing reports");
  if (ctx.Services) ctx.Services->WriteSummaryReport(ctx);
  if (ctx.Halted) return;
  con.SetStatus("Completed");
}

// Writes the notes for one quantity: the count, the reference source and the extents are chosen by
// the flag, and note picks the temperature or humidity wording. With no file of the quantity, only
// the first note is written.
void AddAdvisories(TQVSContext& ctx, bool temperature) {
  const TProjectOptions& o = ctx.Options;
  const int count = temperature ? ctx.DataFileList.CountTemperature() : ctx.DataFileList.CountHumidity();
  const bool noReference = (temperature ? o.TemperatureReference.Source : o.HumidityReference.Source) == rdsNone;
  const TQuantityExtents& x = temperature ? ctx.Results.Temperature.Extents : ctx.Results.Humidity.Extents;
  const auto note = [&ctx](const char* t, const char* h, bool isTemperature) { ctx.WriteNote(isTemperature ? t : h); };
  const bool T = temperature;

  if (count == 0) {
    note("A temperature report was requested but no loggers in the project contain temperature records",
         "A humidity report was requested but no loggers in the project contain humidity records", T);
    return;
  }
  if (SamplePeriodsDiffer(x.LongestPeriod, x.ShortestPeriod)) {
    const TFormatSettings& fs = ctx.FormatSettings;
    ctx.WriteNote(Format(T ? "The temperature loggers have different sample periods (ranging from %s to %s)"
                           : "The humidity loggers have different sample periods (ranging from %s to %s)",
                         {PeriodDurationText(x.ShortestPeriod, fs), PeriodDurationText(x.LongestPeriod, fs)}));
  }
  // The plot-option notes apply only when traces are plotted at all.
  if (!o.SummaryPlotTraces) return;
  if (o.SummaryPlotReference && noReference)
    note("The \"temperature reference trace\" option is selected but no reference is specified so the reference "
         "trace will not be plotted",
         "The \"humidity reference trace\" option is selected but no reference is specified so the reference trace "
         "will not be plotted",
         T);
  if (o.SummaryPlotMean && count == 1)
    note("The \"temperature mean trace\" option is selected but there is only one datafile containing temperature "
         "records so the mean trace will not be plotted",
         "The \"humidity mean trace\" option is selected but there is only one datafile containing humidity records "
         "so the mean trace will not be plotted",
         T);
  if (o.SummaryPlotMeanSeparately && count == 1)
    note("The \"plot separate temperature mean of all loggers\" option is selected but there is only one datafile "
         "containing temperature records so the mean graph will not be plotted",
         "The \"separate humidity mean of all loggers\" plot option is selected but there is only one datafile "
         "containing humidity records so the mean graph will not be plotted",
         T);
  if (o.SummaryPlotReferenceSeparately && noReference)
    note("The \"plot separate temperature reference\" option is selected but there is no reference source selected "
         "so the reference graph will not be plotted",
         "The \"plot separate humidity reference\" option is selected but there is no reference source selected so "
         "the reference graph will not be plotted",
         T);
  if (o.SummaryPlotSpread && count == 1)
    note("The \"temperature spread of all loggers\" option is selected but there is only one datafile containing "
         "temperature records so the spread graph will not be plotted",
         "The \"humidity spread of all loggers\" option is selected but there is only one datafile containing "
         "humidity records so the spread graph will not be plotted",
         T);
  if (o.SummaryPlotVariance && count == 1)
    note("The \"temperature variance of all loggers\" option is selected but there is only one datafile containing "
         "temperature records so the variance graph will not be plotted",
         "The \"humidity variance of all loggers\" option is selected but there is only one datafile containing "
         "humidity records so the variance graph will not be plotted",
         T);
  if (o.SummaryPlotSD && count == 1)
    note("The \"temperature standard deviation of all loggers\" option is selected but there is only one datafile "
         "containing temperature records so the standard deviation graph will not be plotted",
         "The \"humidity standard deviation of all loggers\" option is selected but there is only one datafile "
         "containing humidity records so the standard deviation graph will not be plotted",
         T);
  // A missing reference takes precedence: with no reference only that note is written, and with a
  // reference a note follows only when more than one file holds the quantity.
  if (o.SummaryPlotError) {
    if (noReference)
      note("The \"temperature error between logger and reference\" plot option is selected but there is no "
           "reference source selected so the error graph will not be plotted",
           "The \"humidity error between logger and reference\" plot option is selected but there is no reference "
           "source selected so the error graph will not be plotted",
           T);
    else if (count > 1)
      note("The \"temperature error between logger and reference\" plot option is selected but there is more than "
           "one datafile containing temperature records so the error graph will not be plotted",
           "The \"humidity error between logger and reference\" plot option is selected but there is more than one "
           "datafile containing humidity records so the error graph will not be plotted",
           T);
  }
  if (T ? o.SummaryPlotErrorVsTemperature : o.SummaryPlotErrorvsHumidity) {
    if (noReference)
      note("The \"temperature error vs. reference temperature\" plot option is selected but there is no reference "
           "source selected so the error graph will not be plotted",
           "The \"humidity error vs. reference humidity\" plot option is selected but there is no reference source "
           "selected so the error graph will not be plotted",
           T);
    else if (count > 1)
      note("The \"temperature error vs. reference temperature\" plot option is selected but there is more than one "
           "datafile containing temperature records so the error graph will not be plotted",
           "The \"humidity error vs. reference humidity\" plot option is selected but there is more than one "
           "datafile containing humidity records so the error graph will not be plotted",
           T);
  }
}

}  // namespace

// Example: longest 10 and shortest 9 gives 1 < 1, false; shortest 8 gives 1 < 2, true. So periods
// differ once the shortest is below nine tenths of the longest.
bool SamplePeriodsDiffer(double longest, double shortest) { return longest / 10.0 < longest - shortest; }

void ReportProcessingError(TQVSContext& ctx, const std::string& message, int helpContext) {
  ReportStop(ctx, "Errors processing data: %s. Check \"Output\" Tab",
             "There were errors processing the data files.\r\r%s\r\rCheck the contents of the \"Output\" tab for "
             "more details.",
             message, TTabSheet::Output, helpContext);
}

void ReportOptionError(TQVSContext& ctx, const std::string& message, TTabSheet tab, int helpContext) {
  ReportStop(ctx, "Errors in options: %s. Check \"Output\" Tab",
             "There are errors in the configured project options.\r\r%s\r\rCheck the contents of the \"Output\" "
             "tab for more details.",
             message, tab, helpContext);
}

bool PollHalt(TQVSContext& ctx) {
  // Pending input first, so a Halt pressed while the last step worked is honoured now.
  ctx.Console.ProcessMessages();
  // exchange consumes the request, so one press halts once and does not carry into the next poll.
  if (!ctx.HaltRequested.exchange(false)) return false;
  ctx.Console.WriteError("Aborted.");
  ctx.Console.SetStatus("Aborted");
  ctx.Halted = true;
  return true;
}

void RunAdvisories(TQVSContext& ctx) {
  if (ctx.Options.ReportsTemperature()) AddAdvisories(ctx, true);
  if (ctx.Options.ReportsHumidity()) AddAdvisories(ctx, false);
}

// AdvisoriesAdded is reset by DoProcessData, so each run adds its notes once.
void RunAdvisoriesOnce(TQVSContext& ctx) {
  if (ctx.Results.AdvisoriesAdded) return;
  ctx.Results.AdvisoriesAdded = true;
  RunAdvisories(ctx);
}

void DoProcessData(TQVSContext& ctx) {
  // A call made while a run is active, such as a Run queued in pending input, does nothing.
  if (ctx.Processing) return;
  TOperatorConsole& con = ctx.Console;
  // The flag is set before the first status text lets pending input through: a second Run queued
  // behind this one must find the run active, not start a run inside it.
  TProcessingScope scope(ctx);
  con.SetStatus("Processing ...");
  // Console edits still open are committed before any step reads the options.
  con.CommitEdits();
  con.RefreshActions();
  // Both flags are cleared after the status text has let pending input through, so a halt pressed
  // before this point does not stop the new run.
  ctx.HaltRequested = false;
  ctx.Halted = false;
  ctx.Results.ProcessingNotes.clear();
  ctx.Results.AdvisoriesAdded = false;
  // A quantity whose reference this run does not read names no reference file of an earlier run.
  ctx.Results.Temperature.Reference.Source = TSourceFile{};
  ctx.Results.Humidity.Reference.Source = TSourceFile{};
  con.ClearOutput();
  con.WriteOutput("Processing started at " + LocaleDateTimeText(ctx.Now(), ctx.FormatSettings));
  // Values of the project file that could not be read were replaced by their defaults: every run
  // says so, and the report lists it among the advisories.
  for (const std::string& text : ctx.Options.UnreadValues) ctx.WriteNote(text);
  std::string& folder = ctx.Settings.CurrentDatafileFolder;
  // An empty folder stays empty; any other folder gets one trailing '/' added if it lacks one.
  if (!folder.empty() && folder.back() != '/') folder += '/';

  try {
    RunSteps(ctx);
  } catch (const std::exception& e) {
    // Nothing a step raises may leave the run half-active; it stops the run like a data problem.
    ctx.RecordInternalError("DoProcessData", e.what());
    ReportProcessingError(ctx, std::string("Exception ") + e.what(), 0);
  }

  // Written on every path, halt and exception included; the Finished status is held back when the
  // run is halted, so the abort or error status stays visible.
  con.WriteOutput("Processing finished at " + LocaleDateTimeText(ctx.Now(), ctx.FormatSettings));
  if (!ctx.Halted) con.SetStatus("Finished");
}

}  // namespace qvs
