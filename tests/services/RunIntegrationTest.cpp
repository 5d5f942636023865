// Whole processing runs over simulated logger files and reference files, through the real
// loading front and reference sources.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "RecordingConsole.h"
#include "Sha256sum.h"
#include "TempFolder.h"
#include "core/FileStatus.h"
#include "core/Format.h"
#include "core/Processing.h"
#include "datafiles/LoggerSimulator.h"
#include "datafiles/StructuredSimulator.h"
#include "reference/ReferenceSimulator.h"
#include "reports/ResultsTables.h"
#include "services/RecordedLogReference.h"
#include "services/StandardRunServices.h"

namespace qvs {
namespace {

// The program's services, counting the files they read (from several threads at once), and able to
// read one file at a time as a comparison.
class TCountingServices : public TStandardRunServices {
 public:
  bool LoadDataFile(const std::string& path, TLoggerData& data) override {
    ++Reads;
    return TStandardRunServices::LoadDataFile(path, data);
  }
  bool ReadsConcurrently() const override { return Concurrent; }

  std::atomic<int> Reads{0};
  bool Concurrent = true;
};

class SimulatedRun : public ::testing::Test {
 protected:
  SimulatedRun() {
    ctx.Services = &services;
    services.ReportWriter = [this](TQVSContext&) { ++reports; };
  }

  std::string AddLogger(const std::string& name, sim::TLoggerDescription d, bool enabled = true) {
    const std::string path = dir.File(name);
    sim::WriteLegacyFile(d, path);
    auto e = std::make_unique<TQVSDataSet>();
    e->Enabled = enabled;
    ctx.DataFileList.AddEntry(path, std::move(e));
    return path;
  }

  static sim::TLoggerDescription Logger(unsigned number, double temperature, double humidity) {
    sim::TLoggerDescription d;
    d.SerialNumber = sim::MakeSerialNumber(1, number);
    d.Logging = sim::TLogging::TemperatureHumidity;
    d.Temperature = sim::TSignal::Constant(temperature);
    d.Humidity = sim::TSignal::Constant(humidity);
    d.SampleCount = 240;
    return d;
  }

  test::TTempFolder dir;
  test::TRecordingConsole console;
  TCountingServices services;
  TQVSContext ctx{console};
  int reports = 0;
};

TEST_F(SimulatedRun, LoggersAgainstACSVReference) {
  AddLogger("a.kv", Logger(1, 20.0, 50.0));
  AddLogger("b.kv", Logger(2, 20.5, 52.0));
  auto offset = Logger(3, 21.0, 54.0);
  offset.TemperaturePoints = {{21.0, -0.5}};  // corrected by the reader to 20.5
  AddLogger("c.kv", offset);
  AddLogger("off.kv", Logger(4, 99.0, 99.0), false);

  // A reference instrument reading 20.25 °C throughout, logging every 30 s from before the loggers.
  const sim::TLoggerDescription first = Logger(1, 0, 0);
  const std::string csv = dir.File("reference.csv");
  WriteSimulatedCSVFile(csv, AcquisitionUnitCSV(), {{"Ref T", ConstantReading(20.25)}},
                        first.FirstSampleTime - 10 * kOneMinute, 30 * kOneSecond, 600);
  ctx.Options.ReportKind = rkTemperatureAndHumidity;
  ctx.Options.TemperatureReference.Source = rdsCSV;
  ctx.Options.TemperatureReference.CSVFile = csv;
  ctx.Options.TemperatureReference.CSVUseChannelNumber = false;
  ctx.Options.TemperatureReference.CSVChannelID = "Ref T";
  ctx.Options.HumidityReference.Source = rdsMean;
  ctx.Settings.CSVDateFormat = "dd/mm/yyyy";

  RefreshDataFileStatus(ctx);
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) EXPECT_EQ(ctx.DataFileList.Entry(i).FileStatus, fsLoaded);
  DoProcessData(ctx);
  ASSERT_FALSE(ctx.Halted) << (console.Output.empty() ? "" : console.Output.back());
  EXPECT_EQ(console.Status(), "Finished");
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(console.HasOutput("Data files found: 4 (3 with temperature, 3 with humidity)"));

  const TQuantityResults& t = ctx.Results.Temperature;
  EXPECT_EQ(t.Reference.ReferenceShortText, "ID \"Ref T\"");
  EXPECT_NEAR(t.MeanSeries.Series.Statistics().Mean, (20.0 + 20.5 + 20.5) / 3, 1e-4);
  EXPECT_NEAR(t.ErrorSeries.Series.Statistics().Mean, (20.0 + 20.5 + 20.5) / 3 - 20.25, 1e-4);
  EXPECT_NEAR(t.SpreadSeries.Series.Statistics().Mean, 0.5, 1e-4);
  EXPECT_NEAR(t.Pooled.Statistics().Mean, (20.0 + 20.5 + 20.5) / 3, 1e-4);
  EXPECT_EQ(t.Pooled.Statistics().Count, ctx.DataFileList.Entry(0).TemperatureSeries.Statistics().Count * 3);
  // Humidity against the loggers' own mean: no error at all.
  EXPECT_NEAR(ctx.Results.Humidity.ErrorSeries.Series.Statistics().Mean, 0.0, 1e-6);
  EXPECT_NEAR(ctx.Results.Humidity.ErrorSeries.Series.Statistics().Maximum, 0.0, 1e-6);
}

// Legacy and structured files in one project: each is read by its reader, and a digest that does
// not match does not stop the run.
TEST_F(SimulatedRun, LegacyAndStructuredFilesRunTogether) {
  AddLogger("a.kv", Logger(1, 20.0, 50.0));
  const auto structured = [&](const char* name, sim::TLoggerDescription d, TKV6EncodingFormat encoding,
                              const char* passPhrase) {
    TKVXWriteOptions o;
    o.Encoding = encoding;
    o.PassPhrase = passPhrase;
    const std::string path = dir.File(name);
    sim::WriteStructuredFile(d, o, path);
    ctx.DataFileList.AddEntry(path, std::make_unique<TQVSDataSet>());
  };
  auto b = Logger(2, 21.0, 52.0);
  b.SampleCount = 700;
  structured("b.kvx", b, efXML, "");
  auto c = Logger(3, 22.0, 54.0);
  c.TemperaturePoints = {{22.0, -0.5}};  // corrected when the legacy images were decoded: 21.5
  structured("c.kvx", c, efJSON, "another pass phrase");
  ctx.Options.ReportKind = rkTemperatureAndHumidity;
  ctx.Options.TemperatureReference.Source = rdsConstant;
  ctx.Options.TemperatureReference.Constant = 21.0;
  ctx.Options.HumidityReference.Source = rdsMean;

  RefreshDataFileStatus(ctx);
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) EXPECT_EQ(ctx.DataFileList.Entry(i).FileStatus, fsLoaded);
  DoProcessData(ctx);
  ASSERT_FALSE(ctx.Halted) << (console.Output.empty() ? "" : console.Output.back());
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(console.HasOutput("Data files found: 3 (3 with temperature, 3 with humidity)"));
  EXPECT_EQ(ctx.DataFileList.Entry(1).LoggerData.SampleSet.TemperatureSamples.Count(), 700);
  EXPECT_NEAR(ctx.DataFileList.Entry(2).TemperatureSeries.Statistics().Mean, 21.5, 1e-4);
  EXPECT_NEAR(ctx.Results.Temperature.MeanSeries.Series.Statistics().Mean, (20.0 + 21.0 + 21.5) / 3, 1e-4);
}

TEST_F(SimulatedRun, ACorruptFileStopsTheRunWithTheReadersMessage) {
  AddLogger("a.kv", Logger(1, 20.0, 50.0));
  auto bad = Logger(2, 20.0, 50.0);
  bad.CRCOverride = 0x12345678u;
  AddLogger("b.kv", bad);
  RefreshDataFileStatus(ctx);
  DoProcessData(ctx);
  EXPECT_TRUE(ctx.Halted);
  EXPECT_TRUE(console.HasOutput("Error: Error reading data file b.kv\rCRC error"));
  EXPECT_EQ(reports, 0);
}

TEST_F(SimulatedRun, ALoggerFileAsTemperatureReference) {
  AddLogger("a.kv", Logger(1, 20.0, 50.0));
  const std::string ref = dir.File("ref.kv");
  auto r = Logger(9, 19.5, 50.0);
  r.SampleCount = 300;
  sim::WriteLegacyFile(r, ref);
  ctx.Options.ReportKind = rkTemperature;
  ctx.Options.TemperatureReference.Source = rdsLogger;
  ctx.Options.TemperatureReference.LoggerFile = ref;
  RefreshDataFileStatus(ctx);
  DoProcessData(ctx);
  ASSERT_FALSE(ctx.Halted);
  EXPECT_NEAR(ctx.Results.Temperature.ErrorSeries.Series.Statistics().Mean, 0.5, 1e-4);
  EXPECT_EQ(ctx.Results.Temperature.Reference.ReferenceLongText,
            "Logger " + ctx.Results.Temperature.Reference.ReferenceShortText);
}

// Loggers that share no time give empty series across the loggers: the run says so, and their
// summary rows show 0 samples and no values (not the zeros of an empty computation).
TEST_F(SimulatedRun, LoggersThatDoNotOverlapGiveEmptySummaryRowsAndANote) {
  AddLogger("a.kv", Logger(1, 20.0, 50.0));
  auto later = Logger(2, 21.0, 51.0);
  later.FirstSampleTime += 1.0;  // a day later, after the first logger's last sample
  AddLogger("b.kv", later);
  ctx.Options.ReportKind = rkTemperature;
  RefreshDataFileStatus(ctx);
  DoProcessData(ctx);
  ASSERT_FALSE(ctx.Halted) << testing::PrintToString(console.Output);
  ASSERT_EQ(ctx.Results.ProcessingNotes.size(), 1u);
  EXPECT_EQ(ctx.Results.ProcessingNotes[0].rfind("The temperature loggers do not overlap in time (the latest start, ",
                                                 0),
            0u)
      << ctx.Results.ProcessingNotes[0];
  const TResultsTable table = BuildResultsTable(ctx, true, ComputeAverageErrors(ctx));
  int emptyRows = 0;
  for (const TResultsRow& row : table.Rows) {
    const std::string& label = row.Cells[0];
    if (label != "Mean of loggers" && label != "Variance" && label != "SD" && label != "Spread") continue;
    ++emptyRows;
    for (std::size_t c = 1; c < row.Cells.size(); ++c) {
      if (table.Columns[c].Heading == "Samples") EXPECT_EQ(row.Cells[c], "0") << label;
      else EXPECT_EQ(row.Cells[c], "") << label << " " << table.Columns[c].Heading;
    }
  }
  EXPECT_EQ(emptyRows, 4);
}

// The humidity reference log holds nothing (the live instrument records temperature only): the run
// proceeds with an empty humidity reference and says so, and no humidity errors are shown; the
// temperature reference still gives its errors.
TEST_F(SimulatedRun, AnEmptyHumidityReferenceLetsTheRunGoOnAndSaysSo) {
  AddLogger("a.kv", Logger(1, 20.0, 50.0));
  AddLogger("b.kv", Logger(2, 20.5, 52.0));
  ctx.Options.ReportKind = rkTemperatureAndHumidity;
  ctx.Options.TemperatureReference.Source = rdsConstant;
  ctx.Options.TemperatureReference.Constant = 20.0;
  ctx.Options.HumidityReference.Source = rdsReferenceLog;
  RefreshDataFileStatus(ctx);
  DoProcessData(ctx);
  ASSERT_FALSE(ctx.Halted) << testing::PrintToString(console.Output);
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(console.HasOutput(
      "Note: The humidity reference (QVS reference log file) holds no samples (the live reference instrument "
      "records temperature only), so the errors of the loggers against it are not computed"))
      << testing::PrintToString(console.Output);
  const TAverageErrors errors = ComputeAverageErrors(ctx);
  const auto cell = [](const TResultsTable& t, const std::string& row, const std::string& column) {
    for (const TResultsRow& r : t.Rows)
      if (r.Cells[0] == row)
        for (std::size_t c = 0; c < t.Columns.size(); ++c)
          if (t.Columns[c].Heading == column) return r.Cells[c];
    return std::string("(no cell)");
  };
  const TResultsTable humidity = BuildResultsTable(ctx, false, errors);
  EXPECT_EQ(cell(humidity, "Reference", "Samples"), "0");
  EXPECT_EQ(cell(humidity, "Reference", "Mean"), "");
  EXPECT_EQ(cell(humidity, "K0000001", "Error"), "");
  EXPECT_EQ(cell(humidity, "All Loggers", "Error"), "");
  EXPECT_EQ(cell(humidity, "K0000001", "Mean"), "50.000");
  const TResultsTable temperature = BuildResultsTable(ctx, true, errors);
  EXPECT_EQ(cell(temperature, "K0000002", "Error"), "0.500");
}

// A live instrument recorded readings into the reference sample log every 30 s, from about 5 minutes
// before the loggers started to 5 minutes after they stopped, between other entries; the run reads
// the "R" readings from the last one before one minute ahead of the loggers' start, up to the one
// before the last one before one minute after their end.
TEST_F(SimulatedRun, TheRecordedReferenceLogAsTemperatureReference) {
  AddLogger("a.kv", Logger(1, 20.0, 50.0));
  AddLogger("b.kv", Logger(2, 20.2, 50.0));
  const sim::TLoggerDescription d = Logger(1, 0, 0);
  const TDateTime loggersStart = d.FirstSampleTime;
  const TDateTime loggersEnd = d.FirstSampleTime + (d.SampleCount - 1) * d.SamplePeriodSeconds * kOneSecond;
  const TDateTime recordingStart = loggersStart - 5 * kOneMinute;

  TDateTime now = recordingStart - kOneMinute;
  TEventLogOptions options;
  options.Clock = [&now] { return now; };
  auto log = TEventLogFile::OpenEventLog(dir.Folder() + "Event Log", kSampleLogPrefix, 100, false, options);
  const int readings = static_cast<int>((loggersEnd - recordingStart) / (30 * kOneSecond) + 0.5) + 10 + 1;
  for (int k = 0; k < readings; ++k) {
    now = recordingStart + (5 + k * 30) * kOneSecond;
    // Readings 20.000, 20.001, ... tell which were used.
    log->AddEntry('R', Format("%1.3f;Reference ID,HART 1502 simulated", {20.0 + k * 0.001}));
    if (k % 7 == 0) log->AddInfo("Reference found : ID = \"HART 1502 simulated\"");
  }
  TRecordedLogReference recorded(*log);
  services.ReferenceLog = &recorded;
  ctx.Options.ReportKind = rkTemperature;
  ctx.Options.TemperatureReference.Source = rdsReferenceLog;
  RefreshDataFileStatus(ctx);
  DoProcessData(ctx);
  ASSERT_FALSE(ctx.Halted) << (console.Output.empty() ? "" : console.Output.back());

  // Lines before loggersStart - 1 min: 5 s + k * 30 s < 4 min, so the last is the entry written after
  // reading k = 7, and the first reading read is k = 8. Lines before loggersEnd + 1 min: 5 s + k * 30 s
  // < 5 min + 239 min + 1 min, the last is reading k = 489, the last one read.
  const TReferenceRecord& ref = ctx.Results.Temperature.Reference;
  ASSERT_EQ(ref.Series.Count(), 489 - 8 + 1);
  EXPECT_FLOAT_EQ(ref.Series.Values.front(), 20.008f);
  EXPECT_FLOAT_EQ(ref.Series.Values.back(), 20.489f);
  EXPECT_NEAR(ref.Series.StartTime, recordingStart + (5 + 8 * 30) * kOneSecond, 1e-8);
  EXPECT_NEAR(ref.Series.SamplePeriod, 30 * kOneSecond, 1e-8);
  EXPECT_EQ(ref.ReferenceShortText, "Log");
  EXPECT_EQ(ref.ReferenceLongText, "QVS reference log file");
  EXPECT_TRUE(console.HasOutput("Reading temperature reference data from log"));
}

// The file check reads each file; a run after it uses what was read while the files stay as they
// were, and reads a file again once it has changed. The series hold the logger data's samples
// themselves, not a copy.
TEST_F(SimulatedRun, EachFileIsReadOnceUntilItChanges) {
  AddLogger("a.kv", Logger(1, 20.0, 50.0));
  const std::string b = AddLogger("b.kv", Logger(2, 21.0, 52.0));
  AddLogger("c.kv", Logger(3, 22.0, 54.0));
  ctx.Options.ReportKind = rkTemperatureAndHumidity;
  RefreshDataFileStatus(ctx);
  EXPECT_EQ(services.Reads, 3);
  for (int i = 0; i < 3; ++i) {
    const TQVSDataSet& e = ctx.DataFileList.Entry(i);
    EXPECT_EQ(e.TemperatureSeries.Values.data(), e.LoggerData.SampleSet.TemperatureSamples.Values.data());
    EXPECT_EQ(e.HumiditySeries.Values.data(), e.LoggerData.SampleSet.HumiditySamples.Values.data());
  }
  DoProcessData(ctx);
  ASSERT_FALSE(ctx.Halted);
  EXPECT_EQ(services.Reads, 3);
  EXPECT_NEAR(ctx.DataFileList.Entry(1).TemperatureSeries.Statistics().Mean, 21.0, 1e-4);
  // Each entry holds the hash of the bytes it was read from.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ctx.DataFileList.Entry(i).LoggerData.SourceSHA256, test::Sha256sum(ctx.DataFileList.Path(i)));
  const std::string before = ctx.DataFileList.Entry(1).LoggerData.SourceSHA256;

  // Written anew (longer, warmer): read again by the next run, and only that file, with its new hash.
  auto warmer = Logger(2, 25.0, 52.0);
  warmer.SampleCount = 300;
  sim::WriteLegacyFile(warmer, b);
  DoProcessData(ctx);
  ASSERT_FALSE(ctx.Halted);
  EXPECT_EQ(services.Reads, 4);
  EXPECT_EQ(ctx.DataFileList.Entry(1).TemperatureSeries.Count(), 300);
  EXPECT_NEAR(ctx.DataFileList.Entry(1).TemperatureSeries.Statistics().Mean, 25.0, 1e-4);
  EXPECT_EQ(ctx.DataFileList.Entry(1).LoggerData.SourceSHA256, test::Sha256sum(b));
  EXPECT_NE(ctx.DataFileList.Entry(1).LoggerData.SourceSHA256, before);

  // Gone since: the run says so as before, though the data read earlier are still held.
  ASSERT_EQ(::unlink(b.c_str()), 0);
  DoProcessData(ctx);
  EXPECT_TRUE(ctx.Halted);
  const std::string cannotOpen = "Error: Error reading data file b.kv\rException: Cannot open file";
  EXPECT_TRUE(std::any_of(console.Output.begin(), console.Output.end(),
                          [&](const std::string& l) { return l.rfind(cannotOpen, 0) == 0; }));
}

// Files changed since the file check are read by the run, the next one while it takes in one: the
// status names them in list order, and a halt leaves the entries after the current one as they were.
TEST_F(SimulatedRun, ARunReadingAheadKeepsTheListOrderAndStopsAtAHalt) {
  std::vector<std::string> paths;
  for (unsigned k = 0; k < 4; ++k) paths.push_back(AddLogger("l" + std::to_string(k) + ".kv", Logger(k + 1, 20.0 + k, 50.0)));
  ctx.Options.ReportKind = rkTemperatureAndHumidity;
  RefreshDataFileStatus(ctx);
  for (unsigned k = 0; k < 4; ++k) {
    auto d = Logger(k + 1, 30.0 + k, 50.0);
    d.SampleCount = 300;
    sim::WriteLegacyFile(d, paths[k]);
  }
  console.OnProcessMessages = [this] {
    if (console.StatusHistory.back() == "  Reading data file l0.kv") ctx.HaltRequested = true;
  };
  DoProcessData(ctx);
  EXPECT_TRUE(ctx.Halted);
  EXPECT_EQ(console.Status(), "Aborted");
  EXPECT_EQ(ctx.DataFileList.Entry(0).TemperatureSeries.Count(), 300);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(ctx.DataFileList.Entry(i).TemperatureSeries.Count(), 240) << i;
    EXPECT_EQ(ctx.DataFileList.Entry(i).LoggerData.SampleSet.TemperatureSamples.Count(), 240) << i;
  }

  console.OnProcessMessages = nullptr;
  console.StatusHistory.clear();
  DoProcessData(ctx);
  ASSERT_FALSE(ctx.Halted) << console.Status();
  std::vector<std::string> reading;
  for (const std::string& st : console.StatusHistory)
    if (st.find("Reading data file") != std::string::npos) reading.push_back(st);
  EXPECT_EQ(reading, (std::vector<std::string>{"  Reading data file l0.kv", "  Reading data file l1.kv",
                                               "  Reading data file l2.kv", "  Reading data file l3.kv"}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ctx.DataFileList.Entry(i).TemperatureSeries.Count(), 300) << i;
    EXPECT_NEAR(ctx.DataFileList.Entry(i).TemperatureSeries.Statistics().Mean, 30.0 + i, 1e-4) << i;
  }
  const int reads = services.Reads;
  DoProcessData(ctx);  // nothing changed: nothing read
  EXPECT_EQ(services.Reads, reads);
}

// Reading the files together leaves every entry as reading them one after the other does: states,
// reasons, samples to the bit, and the whole-series statistics.
TEST_F(SimulatedRun, FilesReadTogetherEndAsFilesReadInTurn) {
  const auto fill = [this](const std::string& folder) {
    ctx.DataFileList.ClearEntries();
    const auto add = [this](const std::string& path) { ctx.DataFileList.AddEntry(path, std::make_unique<TQVSDataSet>()); };
    for (unsigned k = 0; k < 7; ++k) {
      auto d = Logger(k + 1, 18.0 + k, 40.0 + k);
      d.SampleCount = 100 + 37 * k;
      if (k == 4) d.CRCOverride = 0x12345678u;
      const std::string path = dir.File(folder + "/l" + std::to_string(k) + ".kv");
      sim::WriteLegacyFile(d, path);
      add(path);
    }
    add(dir.File(folder + "/missing.kv"));
    add(dir.File(folder));  // a folder
    const std::string text = dir.File(folder + "/notes.kv");
    std::FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("not a logger", f);
    std::fclose(f);
    add(text);
  };
  std::vector<std::string> listings[2];
  for (int pass = 0; pass < 2; ++pass) {
    const std::string folder = "run" + std::to_string(pass);
    ASSERT_EQ(::mkdir(dir.File(folder).c_str(), 0755), 0);
    fill(folder);
    services.Concurrent = pass == 0;
    services.Reads = 0;
    EXPECT_EQ(RefreshDataFileStatus(ctx), 10);
    EXPECT_EQ(services.Reads, 7);
    for (int i = 0; i < ctx.DataFileList.Count(); ++i) {
      const TQVSDataSet& e = ctx.DataFileList.Entry(i);
      std::string line = FileStatusText(e.FileStatus) + std::string(" ") + e.LoggerData.ErrorText + " " +
                         e.LoggerData.FormattedSerialNumber;
      for (const TSampleRecord* s : {&e.TemperatureSeries, &e.HumiditySeries}) {
        for (float v : s->Values) {
          std::uint32_t bits;
          std::memcpy(&bits, &v, sizeof bits);
          line += " " + std::to_string(bits);
        }
        const TStatisticsRecord& st = s->Statistics();
        line += Format(" %d %.17g %.17g %.17g %.17g", {st.Count, st.Mean, st.Variance, st.Slope, st.WindowedMean});
      }
      listings[pass].push_back(line);
    }
  }
  ASSERT_EQ(listings[0].size(), 10u);
  for (std::size_t i = 0; i < listings[0].size(); ++i) EXPECT_EQ(listings[0][i], listings[1][i]) << "entry " << i;
  EXPECT_EQ(std::count_if(listings[0].begin(), listings[0].end(),
                          [](const std::string& l) { return l.rfind("unreadable CRC error", 0) == 0; }),
            1);
  EXPECT_EQ(std::count_if(listings[0].begin(), listings[0].end(),
                          [](const std::string& l) { return l.rfind("loaded", 0) == 0; }),
            6);
}

}  // namespace
}  // namespace qvs
