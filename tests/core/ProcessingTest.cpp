/*
 * Tests drive DoProcessData from start to finish through a fake services object and a console that
 * records everything. They check the status texts, output lines, message boxes and their help
 * contexts, the tab shown, the files loaded and the results left for the report. Each test starts
 * from a fresh fixture whose context points at those fakes and at a fixed clock. The Advisories
 * tests skip the full run and call RunAdvisories directly. Tests that need the loggers' extents
 * call ComputeRunExtents before each advisory pass.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "FakeServices.h"
#include "RecordingConsole.h"
#include "core/DateTime.h"
#include "core/Processing.h"
#include "core/Statistics.h"

namespace qvs {
namespace {

using test::MakeLogger;
using test::TFakeRunServices;
using test::TRecordingConsole;

constexpr double kT0 = 46000.0;  // 2025-12-09

// Member order matters here: console and services are declared before ctx, so both are constructed
// before ctx's initializer binds console and before the constructor takes the address of services.
class ProcessingRun : public ::testing::Test {
 protected:
  // ctx holds services only as a pointer, so every load, reference and report call reaches the
  // fake. A test that leaves ReportKind alone reports both quantities.
  ProcessingRun() {
    ctx.Services = &services;
    ctx.Options.ReportKind = rkTemperatureAndHumidity;
  }

  // Lists a file whose series come from the given logger, as a refresh of the file list would.
  void Add(const std::string& path, const TLoggerData& data, bool enabled = true) {
    test::AddLoggerFile(ctx, services, path, data, "", enabled);
  }

  // True when any recorded message box carried this help context, so a test can tell which error
  // was raised without matching the box's whole text.
  bool Boxed(int help) const {
    return std::any_of(console.Boxes.begin(), console.Boxes.end(),
                       [help](const test::TRecordedBox& b) { return b.HelpContext == help; });
  }

  TRecordingConsole console;
  TFakeRunServices services;
  // The clock always returns half a day after kT0, so a run's start and finish lines both show
  // 12:00:00 on that day.
  TQVSContext ctx{console, TFormatSettings::Invariant(), [] { return kT0 + 0.5; }};
};

// b.kv is listed before a.kv, yet the run reads a.kv first, as the Loaded list and the status
// texts both show: the sorting step reorders the entries before reading.
TEST_F(ProcessingRun, ACompleteRunGoesThroughEveryStep) {
  Add("/data/b.kv", MakeLogger(2, kT0, 60, {20.0, 20.2, 20.4, 20.6}, {50, 51, 52, 53}));
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {19.8, 20.0, 20.2, 20.4}, {49, 50, 51, 52}));
  ctx.Options.TemperatureReference.Source = rdsMean;
  // The hook sets the temperature reference to the mean series, so the error series is taken
  // against the loggers' own mean.
  services.OnTemperatureReference = [](TQVSContext& c) {
    c.Results.Temperature.Reference.Series = c.Results.Temperature.MeanSeries.Series;
  };
  DoProcessData(ctx);
  EXPECT_FALSE(ctx.Halted);
  EXPECT_FALSE(ctx.Processing);
  EXPECT_EQ(console.Status(), "Finished");
  EXPECT_NE(std::find(console.StatusHistory.begin(), console.StatusHistory.end(), "  Completed"),
            console.StatusHistory.end());
  EXPECT_EQ(console.Output.front(), "Processing started at 09/12/2025 12:00:00");
  EXPECT_EQ(console.Output.back(), "Processing finished at 09/12/2025 12:00:00");
  EXPECT_TRUE(console.HasOutput("Data files found: 2 (2 with temperature, 2 with humidity)"));
  // The status texts of a run, in order.
  EXPECT_EQ(console.StatusHistory,
            (std::vector<std::string>{"  Processing ...", "  Sorting data files", "  Reading data file a.kv",
                                      "  Reading data file b.kv", "  Producing reports", "  Completed",
                                      "  Finished"}));
  EXPECT_EQ(services.Loaded, (std::vector<std::string>{"/data/a.kv", "/data/b.kv"}));
  // Each reference service and the report are called exactly once per run, and no message box is
  // raised on success.
  EXPECT_EQ(services.TemperatureReferenceCalls, 1);
  EXPECT_EQ(services.HumidityReferenceCalls, 1);
  EXPECT_EQ(services.ReportCalls, 1);
  EXPECT_TRUE(console.Boxes.empty());
  // The results are there for the report.
  EXPECT_EQ(ctx.Results.Temperature.MeanSeries.Series.Count(), 3);
  // The mean's first point averages the two loggers' first samples: (19.8 + 20.0) / 2 = 19.9. It
  // is compared within a tolerance because samples are stored as float.
  EXPECT_NEAR(ctx.Results.Temperature.MeanSeries.Series[0], 19.9, 1e-5);
  // The mean reference ends one period before the loggers (its steps stop short of the earliest
  // end), so the summary window holds three samples of each logger.
  EXPECT_EQ(ctx.Results.Temperature.ErrorSeries.Series.Count(), 3);
  // Six pooled samples come from three samples in the summary window times two loggers.
  EXPECT_EQ(ctx.Results.Temperature.Pooled.Statistics().Count, 6);
  EXPECT_EQ(ctx.DataFileList.Entry(0).TemperatureSeries.Statistics().Count, 3);
  // Humidity statistics still count all four samples, since only the temperature reference was
  // shortened here.
  EXPECT_EQ(ctx.DataFileList.Entry(0).HumiditySeries.Statistics().Count, 4);
}

// With Processing already set, the call returns before writing any output or status, and the flag
// stays as the test set it.
TEST_F(ProcessingRun, AStartWhileARunIsActiveDoesNothing) {
  ctx.Processing = true;
  DoProcessData(ctx);
  EXPECT_TRUE(console.Output.empty());
  EXPECT_TRUE(console.StatusHistory.empty());
  EXPECT_TRUE(ctx.Processing);
}

// Project values that could not be read are told at the start of every run and are notes of the
// run, so the report's advisories list them.
TEST_F(ProcessingRun, ProjectValuesThatCouldNotBeReadAreNotesOfEveryRun) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {20.0, 20.2, 20.4}));
  const std::string text =
      "Project value SummaryUpperTemperatureLimit \"8,5\" could not be read; the default 10.00 was used";
  ctx.Options.UnreadValues = {text};
  ctx.Options.ReportKind = rkTemperature;
  // Running twice shows that the note is told again on each run and does not pile up:
  // ProcessingNotes holds exactly the one text after each pass.
  for (int run = 0; run < 2; ++run) {
    DoProcessData(ctx);
    EXPECT_FALSE(ctx.Halted);
    ASSERT_GE(console.Output.size(), 2u);
    EXPECT_EQ(console.Output[1], "Note: " + text);
    EXPECT_EQ(ctx.Results.ProcessingNotes, std::vector<std::string>{text});
  }
}

// An upper limit below the lower one would count every sample as outside: the run stops with an
// option error naming both, before any file is read; a quantity not reported is not checked.
TEST_F(ProcessingRun, LimitsWithTheUpperBelowTheLowerStopTheRun) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {20.0, 20.2, 20.4}, {50, 51, 52}));
  // Worked case: 8.5 is below 10, so the run halts before loading, shows the summary report tab,
  // and prints temperatures with two decimals and °C.
  ctx.Options.SummaryUpperTemperatureLimit = 8.5;
  ctx.Options.SummaryLowerTemperatureLimit = 10;
  DoProcessData(ctx);
  EXPECT_TRUE(ctx.Halted);
  EXPECT_TRUE(console.HasOutput(
      "Error: The upper temperature limit (8.50 \u00B0C) is below the lower temperature limit (10.00 \u00B0C)"))
      << testing::PrintToString(console.Output);
  ASSERT_FALSE(console.Tabs.empty());
  EXPECT_EQ(console.Tabs.back(), TTabSheet::SummaryReport);
  EXPECT_TRUE(services.Loaded.empty());

  // Equal temperature limits (10 and 10) pass the check, so the error now comes from humidity: 20
  // is below 80, printed with one decimal and %RH.
  ctx.Options.SummaryUpperTemperatureLimit = 10;
  ctx.Options.SummaryUpperHumidityLimit = 20;
  ctx.Options.SummaryLowerHumidityLimit = 80;
  DoProcessData(ctx);
  EXPECT_TRUE(console.HasOutput(
      "Error: The upper humidity limit (20.0 %RH) is below the lower humidity limit (80.0 %RH)"));
  // With a temperature-only report the bad humidity limits are not checked, and the run completes.
  ctx.Options.ReportKind = rkTemperature;
  DoProcessData(ctx);
  EXPECT_FALSE(ctx.Halted);
}

// A second Run queued behind the first is seen when the first status text lets pending input
// through; by then the run is already active, so the second one does nothing.
TEST_F(ProcessingRun, ARunQueuedBehindAnotherNeverStartsInsideIt) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {20.0, 20.2, 20.4}));
  int starts = 0;
  // Only the first message pump starts a nested run, standing for the queued second click. The
  // nested call finds Processing set and returns, so the console is cleared once, the file is
  // loaded once and the report is made once.
  console.OnProcessMessages = [&] {
    if (starts++ == 0) DoProcessData(ctx);
  };
  DoProcessData(ctx);
  EXPECT_EQ(services.ReportCalls, 1);
  EXPECT_EQ(console.ClearCount, 1);
  EXPECT_EQ(services.Loaded, (std::vector<std::string>{"/data/a.kv"}));
  EXPECT_FALSE(ctx.Processing);
  EXPECT_EQ(console.Status(), "Finished");
}

TEST_F(ProcessingRun, NoUsableFileStopsBeforeAnyFileIsRead) {
  // A logger with no samples leaves no usable enabled file. The run halts with help context 1325
  // before any load, yet still prints its finished line and clears Processing.
  Add("/data/empty.kv", MakeLogger(1, kT0, 60, {}));
  DoProcessData(ctx);
  EXPECT_TRUE(ctx.Halted);
  EXPECT_TRUE(Boxed(1325));
  EXPECT_TRUE(services.Loaded.empty());
  EXPECT_TRUE(console.HasOutput("Error: No valid enabled Kestova data files found"));
  EXPECT_EQ(console.Status(), "Errors processing data: No valid enabled Kestova data files found. Check \"Output\" Tab");
  // The box text joins its parts with "\r\r", while the status text joins the reason and the
  // pointer to the Output tab with ". ".
  EXPECT_EQ(console.Boxes.back().Text,
            "There were errors processing the data files.\r\rNo valid enabled Kestova data files found\r\rCheck "
            "the contents of the \"Output\" tab for more details.");
  EXPECT_EQ(console.Tabs.back(), TTabSheet::Output);
  EXPECT_FALSE(ctx.Processing);
  EXPECT_EQ(console.Output.back().rfind("Processing finished at ", 0), 0u);
}

TEST_F(ProcessingRun, ADisabledEntryIsNotReadButIsCounted) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {1, 2, 3}));
  // A disabled entry still counts in "found: 2" but not in the per-quantity counts. Neither logger
  // has humidity values, so the humidity count is 0.
  Add("/data/b.kv", MakeLogger(2, kT0, 60, {1, 2, 3}), false);
  ctx.Options.ReportKind = rkTemperature;
  DoProcessData(ctx);
  EXPECT_EQ(services.Loaded, std::vector<std::string>{"/data/a.kv"});
  EXPECT_TRUE(console.HasOutput("Data files found: 2 (1 with temperature, 0 with humidity)"));
}

TEST_F(ProcessingRun, AFileThatDoesNotLoadStopsTheRun) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {1, 2, 3}));
  Add("/data/b.kv", MakeLogger(2, kT0, 60, {1, 2, 3}));
  Add("/data/c.kv", MakeLogger(3, kT0, 60, {1, 2, 3}));
  // b.kv reports a load error. The error line puts the file name and the service's text on
  // separate lines with "\r". Loaded holds a.kv and the failed b.kv, c.kv is never tried, and no
  // report is made.
  services.Files["/data/b.kv"].ErrorText = "CRC error";
  DoProcessData(ctx);
  EXPECT_TRUE(ctx.Halted);
  EXPECT_TRUE(console.HasOutput("Error: Error reading data file b.kv\rCRC error"));
  EXPECT_TRUE(Boxed(1315));
  EXPECT_EQ(services.Loaded.size(), 2u);  // c.kv is not read
  EXPECT_EQ(services.ReportCalls, 0);
}

TEST_F(ProcessingRun, HaltWhileReadingStopsAfterTheCurrentFile) {
  for (const char* p : {"/data/a.kv", "/data/b.kv", "/data/c.kv"}) Add(p, MakeLogger(1, kT0, 60, {1, 2, 3}));
  bool pressed = false;  // Halt is pressed once, while the first file is being read
  // The pump raises HaltRequested once, after the first file is loaded. The run finishes that
  // file, stops with "Aborted", never shows "Finished", and clears the request so that it does not
  // carry into the next run.
  console.OnProcessMessages = [this, &pressed] {
    if (services.Loaded.size() == 1 && !pressed) ctx.HaltRequested = pressed = true;
  };
  DoProcessData(ctx);
  EXPECT_TRUE(ctx.Halted);
  EXPECT_EQ(services.Loaded.size(), 1u);
  EXPECT_TRUE(console.HasOutput("Error: Aborted."));
  EXPECT_EQ(console.Status(), "Aborted");
  EXPECT_EQ(std::count(console.StatusHistory.begin(), console.StatusHistory.end(), "  Finished"), 0);
  EXPECT_FALSE(ctx.HaltRequested);
  // The next run starts afresh.
  console.OnProcessMessages = nullptr;
  DoProcessData(ctx);
  EXPECT_FALSE(ctx.Halted);
  EXPECT_EQ(console.Status(), "Finished");
}

TEST_F(ProcessingRun, AnEndThatIsNotAfterTheStartIsAnOptionError) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {1, 2, 3}));
  // The summary window is used only when the entire logger record is not chosen. Here start equals
  // end, which already counts as start after end.
  ctx.Options.SummaryEntireLoggerRecord = false;
  ctx.Options.SetSummaryStart(kT0 + 0.25);
  ctx.Options.SetSummaryEnd(kT0 + 0.25);
  DoProcessData(ctx);
  EXPECT_TRUE(ctx.Halted);
  EXPECT_TRUE(Boxed(1333));
  EXPECT_TRUE(console.HasOutput("Error: Summary report start date is after summary end date."));
  EXPECT_EQ(console.Tabs.back(), TTabSheet::SummaryReport);
  // The doubled period comes from the error text ending in "." and the status adding ". Check"
  // after it.
  EXPECT_EQ(console.Status(),
            "Errors in options: Summary report start date is after summary end date.. Check \"Output\" Tab");
}

TEST_F(ProcessingRun, AnIntervalOutsideTheDataIsAnOptionError) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {1, 2, 3}));
  // Each message in full: three long date-times.
  struct Case { double from, to; int help; const char* text; };
  // Worked extents: three samples 60 s apart start at kT0 00:00:00 and end at 00:02:00. A window
  // two to one days before gets help context 1331, and one to two days after gets 1329.
  const Case cases[] = {
      {kT0 - 2, kT0 - 1, 1331,
       "Summary report period is outside and prior to logger sample records.\r\n\r\n"
       "  Report start datetime: \tSun 7 Dec 2025 00:00:00\r\n  Report end datetime:   \tMon 8 Dec 2025 00:00:00"
       "\r\n\r\n  Samples start datetime:\tTue 9 Dec 2025 00:00:00\r\n"},
      {kT0 + 1, kT0 + 2, 1329,
       "Summary report period is outside and after logger sample records.\r\n\r\n"
       "  Report start datetime: \tWed 10 Dec 2025 00:00:00\r\n  Report end datetime:   \tThu 11 Dec 2025 00:00:00"
       "\r\n\r\n  Samples end datetime:  \tTue 9 Dec 2025 00:02:00\r\n"},
  };
  for (const Case& c : cases) {
    // Boxes are cleared on each pass so that exactly one box belongs to each case. The report kind
    // and window mode are set again on every pass.
    console.Boxes.clear();
    ctx.Options.ReportKind = rkTemperature;
    ctx.Options.SummaryEntireLoggerRecord = false;
    ctx.Options.SetSummaryStart(c.from);
    ctx.Options.SetSummaryEnd(c.to);
    DoProcessData(ctx);
    EXPECT_TRUE(ctx.Halted);
    ASSERT_EQ(console.Boxes.size(), 1u);
    EXPECT_EQ(console.Boxes[0].HelpContext, c.help);
    EXPECT_NE(console.Boxes[0].Text.find(c.text), std::string::npos);
    EXPECT_TRUE(console.HasOutput(std::string("Error: ") + c.text)) << testing::PrintToString(console.Output);
  }
}

// The humidity branch of the same checks compares with the humidity loggers' own extents.
TEST_F(ProcessingRun, AnIntervalOutsideTheHumidityDataIsAnOptionError) {
  Add("/data/t.kv", MakeLogger(1, kT0, 60, {1, 2, 3}));
  // Temperature data starts at kT0 but humidity starts at kT0 + 0.5 (12:00). A 00:00 to 06:00
  // window therefore lies before the humidity samples even though it overlaps the temperature
  // ones. A window from 18:00 lies after the humidity end of 12:02.
  Add("/data/h.kv", MakeLogger(2, kT0 + 0.5, 60, {}, {40, 41, 42}));
  ctx.Options.ReportKind = rkHumidity;
  ctx.Options.SummaryEntireLoggerRecord = false;
  struct Case { double from, to; int help; const char* text; };
  const Case cases[] = {
      {kT0, kT0 + 0.25, 1331,
       "Error: Summary report period is outside and prior to logger sample records.\r\n\r\n"
       "  Report start datetime: \tTue 9 Dec 2025 00:00:00\r\n  Report end datetime:   \tTue 9 Dec 2025 06:00:00"
       "\r\n\r\n  Samples start datetime:\tTue 9 Dec 2025 12:00:00\r\n"},
      {kT0 + 0.75, kT0 + 1, 1329,
       "Error: Summary report period is outside and after logger sample records.\r\n\r\n"
       "  Report start datetime: \tTue 9 Dec 2025 18:00:00\r\n  Report end datetime:   \tWed 10 Dec 2025 00:00:00"
       "\r\n\r\n  Samples end datetime:  \tTue 9 Dec 2025 12:02:00\r\n"},
  };
  for (const Case& c : cases) {
    console.Boxes.clear();
    ctx.Options.SetSummaryStart(c.from);
    ctx.Options.SetSummaryEnd(c.to);
    DoProcessData(ctx);
    EXPECT_TRUE(ctx.Halted);
    ASSERT_EQ(console.Boxes.size(), 1u);
    EXPECT_EQ(console.Boxes[0].HelpContext, c.help);
    EXPECT_TRUE(console.HasOutput(c.text)) << testing::PrintToString(console.Output);
  }
}

TEST_F(ProcessingRun, DifferentSamplePeriodsWarnOnceAndTheRunContinues) {
  // Temperature periods 60 s and 120 s differ, and so do the humidity periods. Only one warning
  // box appears, with help context 1347, and the run still finishes.
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}));
  Add("/data/b.kv", MakeLogger(2, kT0, 120, {1, 2, 3}, {1, 2, 3}));
  DoProcessData(ctx);
  ASSERT_EQ(console.Boxes.size(), 1u);  // the humidity test is skipped
  EXPECT_EQ(console.Boxes[0].Text, "Temperature loggers have different sample periods");
  EXPECT_EQ(console.Boxes[0].HelpContext, 1347);
  EXPECT_EQ(console.Boxes[0].Kind, TMessageKind::Warning);
  EXPECT_FALSE(ctx.Halted);
  EXPECT_EQ(console.Status(), "Finished");

  console.Boxes.clear();
  // With this option set, the differing periods raise no box at all.
  ctx.Options.SummaryDontReportDifferentSampleRates = true;
  DoProcessData(ctx);
  EXPECT_TRUE(console.Boxes.empty());
}

TEST_F(ProcessingRun, DifferentHumidityPeriodsWarnWhenTheTemperaturePeriodsAgree) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}));
  Add("/data/b.kv", MakeLogger(2, kT0, 60, {1, 2, 3, 4, 5}));
  // The two temperature loggers agree at 60 s, while humidity comes from a.kv at 60 s and c.kv at
  // 120 s, so only the humidity warning (help context 1346) is raised.
  Add("/data/c.kv", MakeLogger(3, kT0, 120, {}, {1, 2, 3}));
  DoProcessData(ctx);
  ASSERT_EQ(console.Boxes.size(), 1u);
  EXPECT_EQ(console.Boxes[0].Text, "Humidity loggers have different sample periods");
  EXPECT_EQ(console.Boxes[0].HelpContext, 1346);
  EXPECT_EQ(console.Boxes[0].Kind, TMessageKind::Warning);
  EXPECT_FALSE(ctx.Halted);
}

// The run reads every file again and rebuilds the entry's series from what it read, not from what
// the file check loaded earlier (the file may have changed since).
TEST_F(ProcessingRun, TheSeriesAreRebuiltFromTheFilesTheRunReads) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {1, 2, 3}));
  // The file check saw three samples, but the service now returns four. The entry's series must
  // hold the new values, with a maximum of 10.
  services.Files["/data/a.kv"] = MakeLogger(1, kT0, 60, {7, 8, 9, 10});
  ctx.Options.ReportKind = rkTemperature;
  DoProcessData(ctx);
  ASSERT_FALSE(ctx.Halted);
  const TSampleRecord& s = ctx.DataFileList.Entry(0).TemperatureSeries;
  EXPECT_EQ(s.Values, (std::vector<float>{7, 8, 9, 10}));
  EXPECT_EQ(s.Statistics().Maximum, 10);
}

TEST_F(ProcessingRun, AHumidityOnlyReportNeverReadsATemperatureReference) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {1, 2, 3}, {40, 41, 42}));
  ctx.Options.ReportKind = rkHumidity;
  // A temperature reference source is set, yet a humidity-only report never asks for it; only the
  // humidity reference is read.
  ctx.Options.TemperatureReference.Source = rdsConstant;
  DoProcessData(ctx);
  EXPECT_EQ(services.TemperatureReferenceCalls, 0);
  EXPECT_EQ(services.HumidityReferenceCalls, 1);
}

TEST_F(ProcessingRun, AnUnsetSummaryStartIsResetToTheData) {
  Add("/data/a.kv", MakeLogger(1, kT0 + 0.25, 60, {1, 2, 3}));
  // An unset start reads as below 1.0. After the run it equals the first sample time, kT0 + 0.25.
  ASSERT_LT(ctx.Options.SummaryStartDateTime(), 1.0);
  DoProcessData(ctx);
  EXPECT_NEAR(ctx.Options.SummaryStartDateTime(), kT0 + 0.25, 1e-9);
}

TEST_F(ProcessingRun, AStatisticsFailureNamesTheLogger) {
  // A NaN sample makes the statistics fail. The box has help context 0, and the output line names
  // the logger by its serial as S77.
  Add("/data/a.kv", MakeLogger(77, kT0, 60, {1, std::nan(""), 3}));
  ctx.Options.ReportKind = rkTemperature;
  DoProcessData(ctx);
  EXPECT_TRUE(ctx.Halted);
  ASSERT_FALSE(console.Boxes.empty());
  EXPECT_EQ(console.Boxes.back().HelpContext, 0);
  const bool named = std::any_of(console.Output.begin(), console.Output.end(), [](const std::string& l) {
    return l.rfind("Error: Unable to calculate temperature stats for logger S77: Exception ", 0) == 0;
  });
  EXPECT_TRUE(named);
}

TEST_F(ProcessingRun, AFailureInsideAStepStopsTheRunCleanly) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {1, 2, 3}));
  // An exception thrown by the report step is caught by the run. The run halts, clears Processing,
  // prints the exception text and records DoProcessData as the place of the failure.
  services.OnReport = [](TQVSContext&) { throw std::runtime_error("disk full"); };
  DoProcessData(ctx);
  EXPECT_TRUE(ctx.Halted);
  EXPECT_FALSE(ctx.Processing);
  EXPECT_TRUE(console.HasOutput("Error: Exception disk full"));
  EXPECT_EQ(ctx.LastInternalError.Location, "DoProcessData");
}

TEST(SamplePeriods, DifferWhenTheGapExceedsATenthOfTheLongest) {
  // The gap must exceed a tenth of the longer period: for 60 the bound is 6, so a gap of 10
  // differs and a gap of 6 does not. For 120 and 60 the gap of 60 is above 12. Two zero periods
  // have no gap.
  EXPECT_TRUE(SamplePeriodsDiffer(60, 50));
  EXPECT_FALSE(SamplePeriodsDiffer(60, 55));
  EXPECT_FALSE(SamplePeriodsDiffer(60, 54));  // 6 is not above 6
  EXPECT_TRUE(SamplePeriodsDiffer(120, 60));
  EXPECT_FALSE(SamplePeriodsDiffer(0, 0));
}

class Advisories : public ProcessingRun {
 protected:
  // Notes are cleared first, so each call returns only the notes of that pass and the list does
  // not grow across calls.
  std::vector<std::string> Run() {
    ctx.Results.ProcessingNotes.clear();
    RunAdvisories(ctx);
    return ctx.Results.ProcessingNotes;
  }
};

TEST_F(Advisories, NoLoggersOfAReportedQuantity) {
  ctx.Options.ReportKind = rkTemperatureAndHumidity;
  EXPECT_EQ(Run(), (std::vector<std::string>{
                       "A temperature report was requested but no loggers in the project contain temperature records",
                       "A humidity report was requested but no loggers in the project contain humidity records"}));
  EXPECT_TRUE(console.HasOutput(
      "Note: A temperature report was requested but no loggers in the project contain temperature records"));
}

TEST_F(Advisories, TheMeanTraceNoteNeedsExactlyOneLogger) {
  ctx.Options.ReportKind = rkTemperature;
  ctx.Options.SummaryPlotTraces = true;
  ctx.Options.SummaryPlotMean = true;
  const std::string note =
      "The \"temperature mean trace\" option is selected but there is only one datafile containing temperature "
      "records so the mean trace will not be plotted";
  // With one logger and the traces and mean options set, the mean trace note appears. A second
  // logger removes it, and going back to one logger with traces off gives no note.
  Add("/a.kv", MakeLogger(1, kT0, 60, {1, 2}));
  EXPECT_EQ(Run(), std::vector<std::string>{note});
  Add("/b.kv", MakeLogger(2, kT0, 60, {1, 2}));
  EXPECT_TRUE(Run().empty());
  ctx.Options.SummaryPlotTraces = false;  // the plot notes need "Plot all logger traces"
  ctx.DataFileList.DeleteEntry(1);
  EXPECT_TRUE(Run().empty());
}

TEST_F(Advisories, PlotOptionsWithoutAReferenceOrWithSeveralLoggers) {
  ctx.Options.ReportKind = rkHumidity;
  ctx.Options.SummaryPlotTraces = true;
  ctx.Options.SummaryPlotReference = true;
  ctx.Options.SummaryPlotError = true;
  ctx.Options.SummaryPlotErrorvsHumidity = true;
  Add("/a.kv", MakeLogger(1, kT0, 60, {}, {40, 41}));
  Add("/b.kv", MakeLogger(2, kT0, 60, {}, {40, 41}));
  // With no humidity reference, three notes appear in this order: the reference trace, the error
  // plot and the error against humidity plot.
  EXPECT_EQ(Run(), (std::vector<std::string>{
                       "The \"humidity reference trace\" option is selected but no reference is specified so the "
                       "reference trace will not be plotted",
                       "The \"humidity error between logger and reference\" plot option is selected but there is "
                       "no reference source selected so the error graph will not be plotted",
                       "The \"humidity error vs. reference humidity\" plot option is selected but there is no "
                       "reference source selected so the error graph will not be plotted"}));
  // Once a constant reference is set, the reference trace note goes away. The two error notes then
  // complain about more than one humidity logger instead of a missing reference.
  ctx.Options.HumidityReference.Source = rdsConstant;
  EXPECT_EQ(Run(), (std::vector<std::string>{
                       "The \"humidity error between logger and reference\" plot option is selected but there is "
                       "more than one datafile containing humidity records so the error graph will not be plotted",
                       "The \"humidity error vs. reference humidity\" plot option is selected but there is more "
                       "than one datafile containing humidity records so the error graph will not be plotted"}));
}

// Every advisory text of both quantities, in its order: one logger without a reference sets off the
// nine plot notes, two loggers of different periods with a reference the three others, none the
// first.
TEST_F(Advisories, EveryTextOfBothQuantitiesInItsOrder) {
  struct TQuantityCase {
    std::uint8_t Kind;
    bool Temperature;
    std::vector<std::string> OneLoggerNoReference, TwoLoggersWithReference;
    std::string NoLoggers;
  };
  const TQuantityCase cases[] = {
      {rkTemperature,
       true,
       {"The \"temperature reference trace\" option is selected but no reference is specified so the reference "
        "trace will not be plotted",
        "The \"temperature mean trace\" option is selected but there is only one datafile containing temperature "
        "records so the mean trace will not be plotted",
        "The \"plot separate temperature mean of all loggers\" option is selected but there is only one datafile "
        "containing temperature records so the mean graph will not be plotted",
        "The \"plot separate temperature reference\" option is selected but there is no reference source selected "
        "so the reference graph will not be plotted",
        "The \"temperature spread of all loggers\" option is selected but there is only one datafile containing "
        "temperature records so the spread graph will not be plotted",
        "The \"temperature variance of all loggers\" option is selected but there is only one datafile containing "
        "temperature records so the variance graph will not be plotted",
        "The \"temperature standard deviation of all loggers\" option is selected but there is only one datafile "
        "containing temperature records so the standard deviation graph will not be plotted",
        "The \"temperature error between logger and reference\" plot option is selected but there is no reference "
        "source selected so the error graph will not be plotted",
        "The \"temperature error vs. reference temperature\" plot option is selected but there is no reference "
        "source selected so the error graph will not be plotted"},
       {"The temperature loggers have different sample periods (ranging from 1m 0s to 5m 0s)",
        "The \"temperature error between logger and reference\" plot option is selected but there is more than one "
        "datafile containing temperature records so the error graph will not be plotted",
        "The \"temperature error vs. reference temperature\" plot option is selected but there is more than one "
        "datafile containing temperature records so the error graph will not be plotted"},
       "A temperature report was requested but no loggers in the project contain temperature records"},
      {rkHumidity,
       false,
       {"The \"humidity reference trace\" option is selected but no reference is specified so the reference trace "
        "will not be plotted",
        "The \"humidity mean trace\" option is selected but there is only one datafile containing humidity records "
        "so the mean trace will not be plotted",
        "The \"separate humidity mean of all loggers\" plot option is selected but there is only one datafile "
        "containing humidity records so the mean graph will not be plotted",
        "The \"plot separate humidity reference\" option is selected but there is no reference source selected so "
        "the reference graph will not be plotted",
        "The \"humidity spread of all loggers\" option is selected but there is only one datafile containing "
        "humidity records so the spread graph will not be plotted",
        "The \"humidity variance of all loggers\" option is selected but there is only one datafile containing "
        "humidity records so the variance graph will not be plotted",
        "The \"humidity standard deviation of all loggers\" option is selected but there is only one datafile "
        "containing humidity records so the standard deviation graph will not be plotted",
        "The \"humidity error between logger and reference\" plot option is selected but there is no reference "
        "source selected so the error graph will not be plotted",
        "The \"humidity error vs. reference humidity\" plot option is selected but there is no reference source "
        "selected so the error graph will not be plotted"},
       {"The humidity loggers have different sample periods (ranging from 1m 0s to 5m 0s)",
        "The \"humidity error between logger and reference\" plot option is selected but there is more than one "
        "datafile containing humidity records so the error graph will not be plotted",
        "The \"humidity error vs. reference humidity\" plot option is selected but there is more than one datafile "
        "containing humidity records so the error graph will not be plotted"},
       "A humidity report was requested but no loggers in the project contain humidity records"},
  };
  for (const TQuantityCase& c : cases) {
    SCOPED_TRACE(c.Temperature ? "temperature" : "humidity");
    // Each quantity starts from an empty file list and default options, then sets all eleven plot
    // flags, so only the quantity and the logger count change what is noted.
    ctx.DataFileList.ClearEntries();
    ctx.Options = TProjectOptions{};
    ctx.Options.ReportKind = c.Kind;
    TProjectOptions& o = ctx.Options;
    o.SummaryPlotTraces = o.SummaryPlotReference = o.SummaryPlotMean = o.SummaryPlotMeanSeparately = true;
    o.SummaryPlotReferenceSeparately = o.SummaryPlotSpread = o.SummaryPlotVariance = o.SummaryPlotSD = true;
    o.SummaryPlotError = o.SummaryPlotErrorVsTemperature = o.SummaryPlotErrorvsHumidity = true;
    const auto logger = [&c](std::uint32_t serial, double period) {
      return c.Temperature ? MakeLogger(serial, kT0, period, {1, 2}) : MakeLogger(serial, kT0, period, {}, {1, 2});
    };
    // ComputeRunExtents runs before each advisory pass so that the logger periods behind the
    // period note match the current file list.
    ComputeRunExtents(ctx);
    EXPECT_EQ(Run(), std::vector<std::string>{c.NoLoggers});
    Add("/a.kv", logger(1, 60));
    ComputeRunExtents(ctx);
    EXPECT_EQ(Run(), c.OneLoggerNoReference);
    Add("/b.kv", logger(2, 300));
    (c.Temperature ? o.TemperatureReference : o.HumidityReference).Source = rdsConstant;
    ComputeRunExtents(ctx);
    EXPECT_EQ(Run(), c.TwoLoggersWithReference);
  }
}

TEST_F(Advisories, DifferentPeriodsAreNamedWithTheirDurations) {
  ctx.Options.ReportKind = rkTemperature;
  // Periods of 60 s and 300 s are printed as durations: "1m 0s" and "5m 0s".
  Add("/a.kv", MakeLogger(1, kT0, 60, {1, 2}));
  Add("/b.kv", MakeLogger(2, kT0, 300, {1, 2}));
  ComputeRunExtents(ctx);
  EXPECT_EQ(Run(), std::vector<std::string>{
                       "The temperature loggers have different sample periods (ranging from 1m 0s to 5m 0s)"});
}

}  // namespace
}  // namespace qvs
