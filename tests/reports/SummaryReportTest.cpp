// The summary report body on a recording page with simple metrics (a 9 pt font: 0.9 mm per
// character, 4.5 mm lines, 3.6 mm ascent), after real processing runs over loggers held in memory.

#include "reports/SummaryReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "FakeServices.h"
#include "FixedMetrics.h"
#include "RecordingConsole.h"
#include "core/Format.h"
#include "core/Processing.h"
#include "core/Statistics.h"
#include "reference/ReferenceSources.h"
#include "reports/RecordingPage.h"
#include "reports/ResultsTables.h"
#include "reports/SummaryTables.h"

namespace qvs {
namespace {

using test::MakeLogger;

const TDateTime kT0 = EncodeDateTime(2026, 3, 1, 8, 0, 0);

class SummaryBody : public ::testing::Test {
 protected:
  SummaryBody() {
    ctx.Services = &services;
    services.OnTemperatureReference = [](TQVSContext& c) { qvs::ReadTemperatureReference(c); };
    services.OnHumidityReference = [](TQVSContext& c) { qvs::ReadHumidityReference(c); };
    ctx.Options.ReportKind = rkTemperature;
    page.SetMargins(25, 15, 15, 10);  // section 25..195 x 15..287
    info.ProjectName = "Cold Room";
    info.ReportFileName = "Cold Room 20260304.pdf";
    info.UserName = "tester";
    info.Now = EncodeDateTime(2026, 3, 4, 5, 6, 7);
    info.Release = "1.2";
  }

  void Add(const std::string& path, const TLoggerData& data, const std::string& id = "", bool enabled = true) {
    test::AddLoggerFile(ctx, services, path, data, id, enabled);
  }

  void Run() {
    DoProcessData(ctx);
    ASSERT_FALSE(ctx.Halted) << console.Output.back();
  }

  void Print(TRecordingPage& on) {
    on.BeginDocument();
    PrintSummaryReport(on, ctx, info, &halt);
  }
  void Print() { Print(page); }

  // The texts printed with their baseline on one line of one page, left to right.
  std::vector<std::string> LineOf(const TPageOp& op) const {
    std::vector<const TPageOp*> on;
    for (const TPageOp& o : page.Ops)
      if (o.Kind == TPageOpKind::Text && o.Page == op.Page && std::fabs(o.Y1 - op.Y1) < 1e-9) on.push_back(&o);
    std::sort(on.begin(), on.end(), [](const TPageOp* a, const TPageOp* b) { return a->X2 < b->X2; });
    std::vector<std::string> texts;
    for (const TPageOp* o : on) texts.push_back(o->Text);
    return texts;
  }
  const TPageOp& Find(const std::string& text) const {
    const TPageOp* op = page.FindText(text);
    if (!op) throw std::runtime_error("not printed: " + text);
    return *op;
  }
  // The texts of the first table column below the column headings of the first results table, one
  // per line of rows ("" for a line left empty), up to the next heading.
  std::vector<std::string> RowLabels() const {
    const TPageOp* heading = page.FindText("Logger");
    std::vector<std::string> labels;
    if (!heading) return labels;
    double y = heading->Y1;
    for (const TPageOp& o : page.Ops) {
      if (o.Kind != TPageOpKind::Text || o.Page != heading->Page || o.Y1 <= heading->Y1 + 1e-9) continue;
      if (o.Font.Size != heading->Font.Size) break;
      if (std::fabs(o.X1 - heading->X1) > 1e-9) continue;
      const double line = TFixedMetrics().LineHeight(o.Font);
      const double step = labels.empty() ? 1.5 * line : line;
      for (double gap = o.Y1 - y; gap > step + 1e-9; gap -= line) labels.push_back("");
      labels.push_back(o.Text);
      y = o.Y1;
    }
    return labels;
  }
  // The lines of texts of a table from its heading to the next text in another size, left to right;
  // empty lines leave no entry.
  std::vector<std::vector<std::string>> TableLines(const std::string& heading) const {
    std::vector<std::vector<std::string>> lines;
    const TPageOp* h = page.FindText(heading);
    if (!h) return lines;
    bool after = false;
    double size = 0, y = -1;
    int onPage = 0;
    std::vector<const TPageOp*> line;
    const auto flush = [&] {
      std::sort(line.begin(), line.end(), [](const TPageOp* a, const TPageOp* b) { return a->X2 < b->X2; });
      std::vector<std::string> texts;
      for (const TPageOp* o : line) texts.push_back(o->Text);
      if (!texts.empty()) lines.push_back(texts);
      line.clear();
    };
    for (const TPageOp& o : page.Ops) {
      if (&o == h) {
        after = true;
        continue;
      }
      if (!after || o.Kind != TPageOpKind::Text) continue;
      if (size == 0) size = o.Font.Size;
      if (o.Font.Size != size) break;
      if (o.Page != onPage || std::fabs(o.Y1 - y) > 1e-9) flush();
      onPage = o.Page;
      y = o.Y1;
      line.push_back(&o);
    }
    flush();
    return lines;
  }
  // The model's table as the lines the page should show: the shown headings, then each row's cells
  // that are not empty.
  static std::vector<std::vector<std::string>> ModelLines(const TResultsTable& table) {
    std::vector<std::vector<std::string>> lines(1);
    for (const TResultsColumn& c : table.Columns)
      if (c.HeadingShown) lines[0].push_back(c.Heading);
    for (const TResultsRow& r : table.Rows) {
      std::vector<std::string> cells;
      for (const std::string& c : r.Cells)
        if (!c.empty()) cells.push_back(c);
      if (!cells.empty()) lines.push_back(cells);
    }
    return lines;
  }
  bool Printed(const std::string& text) const { return page.FindText(text) != nullptr; }
  std::size_t IndexOf(const std::string& text) const {
    const std::vector<std::string> texts = page.Texts();
    return static_cast<std::size_t>(std::find(texts.begin(), texts.end(), text) - texts.begin());
  }

  test::TRecordingConsole console;
  test::TFakeRunServices services;
  TQVSContext ctx{console, TFormatSettings::Invariant(), [] { return kT0 + 10; }};
  TRecordingPage page{TPaperSize{210, 297}, std::make_shared<TFixedMetrics>()};
  TSummaryReportInfo info;
  THaltPoint halt;
};

// One logger against a constant reference, temperature only, worked out by hand.
TEST_F(SummaryBody, OneLoggerWithAReferencePrintsEverySectionInOrderWithItsFontsAndPlaces) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {20.0, 20.2, 20.4, 20.6}, {50, 51, 52, 53}), "Shelf 1");
  ctx.Options.TemperatureReference.Source = rdsConstant;
  ctx.Options.TemperatureReference.Constant = 20;
  ctx.Options.SummaryPlotError = true;
  ctx.Options.SummaryPlotTraces = false;
  ctx.Options.ReportNotes = {"Door opened at 08:01."};
  Run();
  Print();

  const std::vector<std::string> expected{
      "Kestova QVS Summary Report", "QVS Release 1.2",
      "Signed", std::string(50, '_'),
      "Client", "Client",
      "Site", "Site",
      "Report by", "Kestova International Ltd.",
      "Logged in System User", "tester",
      "Date Printed", "Wed 4 Mar 2026 05:06:07",
      "Report Filename", "Cold Room 20260304.pdf",
      "Project Name", "Cold Room",
      "Report Type", "Temperature only",
      "Temperature Reporting Interval", "Sun 1 Mar 2026 08:00:00 to Sun 1 Mar 2026 08:03:00",
      "Temperature Reporting Duration", "0:03:00",
      "Temperature Reference", "Constant value of 20.000 \xC2\xB0" "C",
      "Upper Limit", "10.00 \xC2\xB0" "C",
      "Lower Limit", "-10.00 \xC2\xB0" "C",
      "The following summary report was obtained from the loggers listed below.",
      // Up to 188 characters fit a line of the section.
      "The entire temperature sample record (more or less) for each logger was analyzed. The reporting interval has "
      "been reduced to an interval that includes the time interval logged by every",
      "logger. The actual reporting interval is Sun 1 Mar 2026 08:00:00 to Sun 1 Mar 2026 08:03:00. The actual number "
      "of samples analyzed and the time they span is shown with each logger.",
      "Notes", "Door opened at 08:01.",
      "Temperature Results"};
  const std::vector<std::string> texts = page.Texts();
  ASSERT_GE(texts.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + static_cast<long>(expected.size())), expected);

  // Title block: heading 10 pt (4 mm ascent, 5 mm line), half a line, version 8 pt, a blank line.
  EXPECT_EQ(Find("Kestova QVS Summary Report").Font, kHeadingFont);
  EXPECT_NEAR(Find("Kestova QVS Summary Report").Y1, 15 + 4, 1e-9);
  EXPECT_EQ(Find("QVS Release 1.2").Font, kVersionFont);
  EXPECT_NEAR(Find("QVS Release 1.2").Y1, 15 + 5 + 2.5 + 3.2, 1e-9);
  // Label/value lines: labels bold at the left margin, values 75 mm further, 4.5 mm apart.
  const double signedBaseline = 15 + 5 + 2.5 + 4 + 4 + 3.6;
  EXPECT_NEAR(Find("Signed").Y1, signedBaseline, 1e-9);
  EXPECT_NEAR(Find("Client").Y1, signedBaseline + 2 * 4.5, 1e-9);
  EXPECT_NEAR(Find("Report Type").Y1, signedBaseline + 9 * 4.5, 1e-9);
  EXPECT_EQ(Find("Report by").Font, kLabelFont);
  EXPECT_EQ(Find("Kestova International Ltd.").Font, kValueFont);
  EXPECT_NEAR(Find("Report by").X1, 25, 1e-9);
  EXPECT_NEAR(Find("Kestova International Ltd.").X1, 100, 1e-9);
  // A blank line before the paragraph, which is in the value font at the section's edge.
  const TPageOp& listed = Find("The following summary report was obtained from the loggers listed below.");
  EXPECT_NEAR(listed.Y1, Find("Lower Limit").Y1 + 2 * 4.5, 1e-9);
  EXPECT_EQ(listed.Font, kValueFont);
  EXPECT_NEAR(listed.X1, 25, 1e-9);
  EXPECT_EQ(Find("Notes").Font, kLabelFont);

  // The table: the logger, then after a blank line "Reference" and "Error"; no rows across loggers.
  EXPECT_EQ(RowLabels(), (std::vector<std::string>{"S1", "", "Reference", "Error"}));
  for (const char* absent : {"Humidity Results", "Humidity Reporting Interval", "Logger Calibration Status"})
    EXPECT_FALSE(Printed(absent)) << absent;
}

// Two loggers of both quantities, a temperature reference and none for humidity: both tables with
// the rows across loggers, every line the cells of the one table model.
TEST_F(SummaryBody, TwoLoggersPrintBothTablesFromTheTableModel) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {20.0, 20.2, 20.4, 20.6}, {50, 51, 52, 53}), "Shelf 1");
  Add("/data/b.kv", MakeLogger(2, kT0, 60, {21.0, 21.4, 21.2, 21.0}, {55, 54, 53, 52}), "Shelf 2");
  ctx.Options.ReportKind = rkTemperatureAndHumidity;
  ctx.Options.TemperatureReference.Source = rdsConstant;
  ctx.Options.TemperatureReference.Constant = 20.5;
  ctx.Options.SummaryPlotError = true;  // no error row for two loggers
  ctx.Options.SummaryPlotTraces = false;
  Run();
  Print();
  const TAverageErrors errors = ComputeAverageErrors(ctx);
  EXPECT_NEAR(errors.Temperature, (std::fabs(20.3 - 20.5) + std::fabs(21.15 - 20.5)) / 2, 1e-5);
  const TResultsTable temperature = BuildResultsTable(ctx, true, errors);
  const TResultsTable humidity = BuildResultsTable(ctx, false, errors);
  EXPECT_EQ(TableLines("Temperature Results"), ModelLines(temperature));
  EXPECT_EQ(TableLines("Humidity Results"), ModelLines(humidity));
  EXPECT_EQ(RowLabels(), (std::vector<std::string>{"S1", "S2", "", "Mean of loggers", "Reference", "Variance", "SD",
                                                   "Spread", "All Loggers"}));
  // Without a humidity reference there is no "Error" heading and no error cell.
  const auto headings = TableLines("Humidity Results").front();
  EXPECT_EQ(std::count(headings.begin(), headings.end(), "Error"), 0);
  EXPECT_EQ(TableLines("Humidity Results")[1].back(), humidity.Rows[0].Cells[humidity.Columns.size() - 2]);
  // Headings in grey, rows in black, both in the table font; the humidity table after the
  // temperature table with a blank line between.
  const TPageOp& logger = Find("Logger");
  EXPECT_EQ(logger.Font.Colour, 0x808080u);
  EXPECT_EQ(Find("S1").Font.Colour, 0u);
  EXPECT_EQ(Find("S1").Font.Size, logger.Font.Size);
  EXPECT_LT(IndexOf("All Loggers"), IndexOf("Humidity Results"));
  EXPECT_TRUE(Printed("Humidity Reporting Interval"));
}

// Humidity asked for where no logger holds humidity: the block says so, no paragraph, no table,
// and the advisory of the run is printed once however often the report is laid out.
TEST_F(SummaryBody, AHumidityReportWithoutHumidityLoggersSaysSoAndListsTheAdvisory) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {20.0, 20.2, 20.4, 20.6}));
  ctx.Options.ReportKind = rkHumidity;
  ctx.Options.SummaryPlotTraces = false;
  Run();
  Print();
  TRecordingPage again{TPaperSize{210, 297}, std::make_shared<TFixedMetrics>()};
  again.SetMargins(25, 15, 15, 10);
  Print(again);
  EXPECT_EQ(again.Texts(), page.Texts());
  const std::vector<std::string> texts = page.Texts();
  const std::size_t at = IndexOf("No loggers in project contain humidity records.");
  ASSERT_LE(at + 4, texts.size());
  const std::string advisory = "A humidity report was requested but no loggers in the project contain humidity records";
  EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(at), texts.begin() + static_cast<long>(at) + 4),
            (std::vector<std::string>{"No loggers in project contain humidity records.",
                                      "The following summary report was obtained from the loggers listed below.",
                                      "Advisories - QVS has detected the following warning conditions or conflicting "
                                      "reporting options.",
                                      advisory}));
  EXPECT_EQ(Find("Advisories - QVS has detected the following warning conditions or conflicting reporting options.").Font,
            kLabelFont);
  EXPECT_EQ(Find(advisory).Font, kValueFont);
  EXPECT_EQ(ctx.Results.ProcessingNotes, std::vector<std::string>{advisory});
  EXPECT_EQ(std::count(console.Output.begin(), console.Output.end(), "Note: " + advisory), 1);
  for (const char* absent : {"Temperature Reporting Interval", "Humidity Reporting Interval", "Humidity Results",
                             "Temperature Results", "Notes"})
    EXPECT_FALSE(Printed(absent)) << absent;
}

// A halt pressed while the report is laid out ends it between sections; the next layout of the same
// report ends at the same place, and nothing is printed after it.
TEST_F(SummaryBody, AHaltEndsTheBodyBetweenSectionsInEveryLayoutOfTheReport) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {20.0, 20.2, 20.4, 20.6}, {50, 51, 52, 53}));
  ctx.Options.ReportKind = rkTemperatureAndHumidity;
  Run();
  int polls = 0;
  console.OnProcessMessages = [&] {
    if (++polls == 3) ctx.HaltRequested = true;  // before the paragraphs
  };
  Print();
  console.OnProcessMessages = nullptr;
  EXPECT_TRUE(ctx.Halted);
  const std::vector<std::string> texts = page.Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "20.0 %RH");  // the humidity block's last line, the lower limit
  EXPECT_FALSE(Printed("The following summary report was obtained from the loggers listed below."));
  TRecordingPage again{TPaperSize{210, 297}, std::make_shared<TFixedMetrics>()};
  again.SetMargins(25, 15, 15, 10);
  Print(again);
  EXPECT_EQ(again.Texts(), texts);
}

// With every column switched off a table is its heading and an empty line for each row.
TEST_F(SummaryBody, WithAllColumnsOffEachRowIsAnEmptyLine) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {20.0, 20.2, 20.4, 20.6}));
  ctx.Options.TemperatureReference.Source = rdsConstant;
  ctx.Options.SummaryPlotError = true;
  ctx.Options.SummaryPlotTraces = false;
  ctx.Options.SummaryReportCalibration = true;
  TProjectOptions& o = ctx.Options;
  for (bool* column : {&o.SummarySerialNumber, &o.SummaryLoggerFirmware, &o.SummaryID, &o.SummarySamples,
                       &o.SummarySamplePeriod, &o.SummaryStart, &o.SummaryEnd, &o.SummaryFrom, &o.SummaryUntil,
                       &o.SummaryMinimum, &o.SummaryMaximum, &o.SummaryRange, &o.SummaryTimeBelow,
                       &o.SummaryTimeAbove, &o.SummaryMean, &o.SummarySD, &o.SummaryVariance, &o.SummaryError})
    *column = false;
  Run();
  Print();
  // Without columns the table keeps its 8 pt font (4 mm lines): the heading (10 pt: 4 mm ascent,
  // 5 mm line, half a line), the empty heading row and half a line, the logger row, a blank line,
  // "Reference" and "Error", a blank line; then the calibration heading.
  const double y = Find("Temperature Results").Y1 - 4;
  EXPECT_NEAR(Find("Logger Calibration Status").Y1, y + 7.5 + 6 + 4 + 4 + 8 + 4 + 4, 1e-9);
  EXPECT_EQ(IndexOf("Logger Calibration Status"), IndexOf("Temperature Results") + 1);
}

// Entries in the calibration table: every enabled one, whatever it holds; the disabled one in
// neither table. A status too long for its column goes on under itself.
TEST_F(SummaryBody, TheCalibrationTableListsEveryEnabledLogger) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {20.0, 20.2, 20.4, 20.6}, {50, 51, 52, 53}));
  Add("/data/b.kv", MakeLogger(2, kT0, 60, {}, {50, 51, 52, 53}));
  Add("/data/c.kv", MakeLogger(3, kT0, 60, {20.0, 20.2, 20.4, 20.6}), "", false);
  ctx.Options.SummaryReportCalibration = true;
  ctx.Options.SummaryPlotTraces = false;
  ctx.Options.SummaryID = false;
  Run();
  Print();
  EXPECT_EQ(TableLines("Temperature Results").size(), 2u);  // headings and S1
  EXPECT_FALSE(Printed("S3"));
  EXPECT_EQ(TableLines("Logger Calibration Status"),
            (std::vector<std::vector<std::string>>{
                {"Logger", "Calibration Status (status shown is at time of most recent sample in logger)"},
                {"S1", "Calibration expiry not supported"},
                {"S2", "Calibration expiry not supported"}}));

  // The table alone in 5 pt (0.5 mm a character) on a page 20 mm wide between its margins: "Logger"
  // takes 8.5 mm, the status column the remaining 11.5 mm, 23 characters.
  TRecordingPage narrow{TPaperSize{210, 297}, std::make_shared<TFixedMetrics>()};
  narrow.SetMargins(25, 15, 165, 10);
  narrow.BeginDocument();
  TSummaryLayout layout{narrow, ctx, false};
  PrintCalibrationTable(layout, info.Now, 5);
  std::vector<std::string> status;
  for (const TPageOp& op : narrow.Ops)
    if (op.Kind == TPageOpKind::Text && std::fabs(op.X1 - (25 + 8.5)) < 1e-9) status.push_back(op.Text);
  EXPECT_EQ(status, (std::vector<std::string>{"Calibration Status (status shown is at time of most recent sample in logger)",
                                              "Calibration expiry not", "supported", "Calibration expiry not",
                                              "supported"}));
}

// A table that goes on to further pages repeats its column headings at the top of each, so every
// page of it can be read alone; each logger is listed once.
TEST_F(SummaryBody, ATableThatGoesOnToTheNextPageRepeatsItsColumnHeadings) {
  for (int i = 1; i <= 10; ++i)
    Add("/data/" + std::to_string(100 + i) + ".kv", MakeLogger(i, kT0, 60, {20.0, 20.2, 20.4, 20.6}));
  ctx.Options.SummaryReportCalibration = true;
  Run();
  page.SetMargins(25, 15, 15, 250);  // a section 32 mm high: nine 4 mm lines of 8 pt
  page.BeginDocument();
  TSummaryLayout layout{page, ctx, false};
  PrintCalibrationTable(layout, info.Now, 8);
  std::map<int, std::vector<std::string>> firstColumn;  // page -> texts at the section's left edge
  for (const TPageOp& op : page.OfKind(TPageOpKind::Text))
    if (op.Font.Size == 8 && std::fabs(op.X2 - 25) < 1e-9) firstColumn[op.Page].push_back(op.Text);
  ASSERT_EQ(firstColumn.size(), 2u);  // four rows on the first page, six on the second
  std::vector<std::string> loggers;
  for (const auto& [onPage, texts] : firstColumn) {
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Logger") << "page " << onPage;
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Logger"), 1) << "page " << onPage;
    loggers.insert(loggers.end(), texts.begin() + 1, texts.end());
  }
  std::vector<std::string> expected;
  for (int i = 1; i <= 10; ++i) expected.push_back("S" + std::to_string(i));
  EXPECT_EQ(loggers, expected);
}

// A table wider than the section in its smallest font goes on in a second group of columns under
// the first, the logger column repeated. At 5 pt (0.5 mm a character) in a 60 mm section the
// columns up to "To" take 116 characters of the 120; "Logger" and the rest take 97.
TEST_F(SummaryBody, ATableTooWideForThePageIsPrintedInGroupsOfColumns) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {20.0, 20.2, 20.4, 20.6}), "Shelf 1");
  Add("/data/b.kv", MakeLogger(2, kT0, 60, {21.0, 21.4, 21.2, 21.0}), "Shelf 2");
  ctx.Options.TemperatureReference.Source = rdsConstant;
  ctx.Options.TemperatureReference.Constant = 20.5;
  TProjectOptions& o = ctx.Options;
  for (bool* column : {&o.SummarySamplePeriod, &o.SummaryStart, &o.SummaryEnd}) *column = true;
  Run();
  page.SetMargins(25, 15, 125, 10);
  page.BeginDocument();
  TSummaryLayout layout{page, ctx, false};
  const TAverageErrors errors = ComputeAverageErrors(ctx);
  PrintResultsTable(layout, true, errors, 5);
  const TResultsTable table = BuildResultsTable(ctx, true, errors);
  ASSERT_EQ(table.Columns.size(), 18u);
  const auto part = [&](std::vector<std::size_t> columns) {
    TResultsTable t;
    for (std::size_t c : columns) t.Columns.push_back(table.Columns[c]);
    for (const TResultsRow& r : table.Rows) {
      TResultsRow row;
      for (std::size_t c : columns) row.Cells.push_back(r.Cells[c]);
      t.Rows.push_back(row);
    }
    return ModelLines(t);
  };
  std::vector<std::vector<std::string>> expected = part({0, 1, 2, 3, 4, 5, 6, 7, 8});
  const auto second = part({0, 9, 10, 11, 12, 13, 14, 15, 16, 17});
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(TableLines("Temperature Results"), expected);
  for (const TPageOp& op : page.OfKind(TPageOpKind::Text)) {
    EXPECT_GE(op.X2, 25 - 1e-9) << op.Text;
    EXPECT_LE(op.X2 + op.Width, 85 + 1e-9) << op.Text;
  }
}

TEST_F(SummaryBody, GraphDebugNamesTheFontSizesAndThePenTestDrawsEveryWidthColourAndStyle) {
  Add("/data/a.kv", MakeLogger(1, kT0, 60, {20.0, 20.2, 20.4, 20.6}));
  ctx.Options.SummaryPlotTraces = false;
  ctx.Settings.GraphDebug = true;
  ctx.Settings.GraphTest = true;
  TProjectOptions& o = ctx.Options;
  for (bool* column : {&o.SummarySamplePeriod, &o.SummaryStart, &o.SummaryEnd}) *column = true;
  Run();
  Print();
  // Every column: 196 characters of 0.8 mm at 8 pt; 170 mm of section.
  const std::string size = Format("%1.3f", {170 * 8 / 156.8});
  std::vector<std::string> texts;
  for (const TPageOp& op : page.OfKind(TPageOpKind::Text))
    if (op.Font != kDebugMarkFont) texts.push_back(op.Text);
  const std::size_t at =
      static_cast<std::size_t>(std::find(texts.begin(), texts.end(), "Requested default font size") - texts.begin());
  ASSERT_LE(at + 8, texts.size());
  EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(at), texts.begin() + static_cast<long>(at) + 8),
            (std::vector<std::string>{"Requested default font size", "8.000", "Actual default font size", "8.000",
                                      "Requested new font size", size, "Actual new font size", size}));
  // The pen test: 22 widths, each with five colours in five styles, 40 mm long.
  // (The graphs after it draw lines of their own, none of them 40 mm long from a multiple of 50 mm.)
  std::vector<TPageOp> lines;
  for (const TPageOp& l : page.OfKind(TPageOpKind::Line))
    if (l.X2 - l.X1 == 40 && std::fmod(l.X1, 50) == 0 && l.Y1 == l.Y2) lines.push_back(l);
  ASSERT_EQ(lines.size(), 22u * 25u);
  const TColour colours[] = {0x000000, 0x0000FF, 0x008000, 0xFF0000, 0x00A5FF};
  const TPenStyle styles[] = {TPenStyle::Solid, TPenStyle::Dash, TPenStyle::Dot, TPenStyle::DashDot,
                              TPenStyle::DashDotDot};
  for (std::size_t i = 0; i < 25; ++i) {
    EXPECT_DOUBLE_EQ(lines[i].X1, 50.0 * static_cast<double>(i / 5 + 1));
    EXPECT_DOUBLE_EQ(lines[i].X2, lines[i].X1 + 40);
    EXPECT_EQ(lines[i].Pen.Colour, colours[i / 5]);
    EXPECT_EQ(lines[i].Pen.Style, styles[i % 5]);
    EXPECT_EQ(lines[i].Pen.Width, 0);  // 0.001 mm: the thinnest line
    if (i % 5) {
      EXPECT_NEAR(lines[i].Y1 - lines[i - 1].Y1, 4.5 / 5, 1e-9);
    }
  }
  EXPECT_EQ(lines.back().Pen.Width, TReportPage::PenWidthOf(0.5));
  const TPageOp& first = Find("0.00");
  EXPECT_DOUBLE_EQ(first.X1, 25);
  EXPECT_TRUE(Printed("0.13"));  // 0.125
  EXPECT_TRUE(Printed("0.50"));
  // Every EnsureLines leaves its mark left of the margin.
  EXPECT_TRUE(Printed("p23"));
  EXPECT_TRUE(Printed("p5"));
}

// The table font makes the temperature table as wide as the section, between 5 and 11 pt. At 8 pt
// (0.8 mm a character) every column together is 196 characters wide, "Logger" and "ID" 35.
TEST(TableFontSize, FitsTheTemperatureTableToTheSectionWithinItsLimits) {
  test::TRecordingConsole console;
  TQVSContext ctx{console};
  const struct {
    double RightMargin;  // the section starts at 25 mm
    int Columns;         // 0 none, 2 "Logger" and "ID", 18 all
    double Size;
  } cases[] = {
      {15, 18, 170 * 8 / 156.8},
      {15, 2, 11},                // 48.6 pt wanted
      {125, 18, 5},               // 60 mm: 3.06 pt wanted
      {15, 0, 8},                 // no column: the table already ends at the section's edge
      {210 - 25 - 156.8, 18, 8},  // the section exactly as wide as the table
  };
  for (const auto& c : cases) {
    TProjectOptions& o = ctx.Options;
    int n = 0;
    for (bool* column : {&o.SummarySerialNumber, &o.SummaryID, &o.SummaryLoggerFirmware, &o.SummarySamples,
                         &o.SummarySamplePeriod, &o.SummaryStart, &o.SummaryEnd, &o.SummaryFrom, &o.SummaryUntil,
                         &o.SummaryMinimum, &o.SummaryMaximum, &o.SummaryRange, &o.SummaryTimeBelow,
                         &o.SummaryTimeAbove, &o.SummaryMean, &o.SummarySD, &o.SummaryVariance, &o.SummaryError})
      *column = n++ < c.Columns;
    TRecordingPage page{TPaperSize{210, 297}, std::make_shared<TFixedMetrics>()};
    page.SetMargins(25, 15, c.RightMargin, 10);
    TSummaryLayout layout{page, ctx, false};
    const TTableFontChoice choice = ChooseTableFontSize(layout);
    EXPECT_EQ(choice.RequestedDefault, 8);
    EXPECT_EQ(choice.ActualDefault, 8);
    EXPECT_NEAR(choice.RequestedNew, c.Size, 1e-9) << c.RightMargin << " " << c.Columns;
    EXPECT_EQ(choice.ActualNew, choice.RequestedNew);
    EXPECT_EQ(page.Font(), TableFont(choice.RequestedNew));
  }
}

// The calibration status of a used logger whose period runs from its base date, by where the expiry
// falls against the last sample (Sun 1 Mar 2026 00:00:00).
TEST(CalibrationStatus, TheTextSaysWhetherAndWhenTheCalibrationExpires) {
  const TDateTime last = EncodeDateTime(2026, 3, 1, 0, 0, 0);
  const auto logger = [last](int type, int periodDays, double expiryAfterLast) {
    TLoggerData d;
    d.LoggerType = static_cast<std::uint8_t>(type);
    d.RecalibrationPeriodDays = static_cast<std::uint16_t>(periodDays);
    d.RecalibrationFlagB = 3;  // used: the period runs from the base date
    d.RecalibrationBaseDate = last + expiryAfterLast - periodDays;
    d.LastSampleTime = last;
    return d;
  };
  const struct {
    TLoggerData Data;
    const char* Text;
  } cases[] = {
      {logger(1, 365, 100), "Calibration expiry not supported"},
      {logger(4, 0, 100), "Calibration expiry not enabled"},
      {logger(4, 8224, 100), "Calibration expiry data is unavailable"},
      {logger(4, 365, 21), "Calibration was set to expire on Sun 22 Mar 2026 00:00:00"},
      {logger(4, 365, 20.5),
       "Calibration was set to expire on Sat 21 Mar 2026 12:00:00 (WARNING - within 21d of last logger sample)"},
      {logger(4, 365, -2), "CALIBRATION EXPIRED on Fri 27 Feb 2026 00:00:00 (2d after last logger sample)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CalibrationStatusText(c.Data, last + 30, TFormatSettings::Invariant()), c.Text);
}

TEST(SummaryReportTexts, TheDescriptionLineIsLeftOutOnlyWhenEmptyOrTheUnchangedPrompt) {
  test::TRecordingConsole console;
  TQVSContext ctx{console};
  const struct {
    std::vector<std::string> Lines;
    const char* Shown;  // null: no line
  } cases[] = {
      {{"Enter a description for the project"}, nullptr},
      {{"Enter a description", " for the project"}, nullptr},
      {{"  Enter a description for the project  ", ""}, nullptr},
      {{" ", ""}, nullptr},
      {{"ENTER A DESCRIPTION FOR THE PROJECT"}, "ENTER A DESCRIPTION FOR THE PROJECT"},
      {{"Chamber C2", "second shelf"}, "Chamber C2\nsecond shelf"},
  };
  for (const auto& c : cases) {
    ctx.Options.Description = c.Lines;
    const std::vector<TLabelValue> lines = ProjectBlockLines(ctx, TSummaryReportInfo{});
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [](const TLabelValue& l) { return l.Label == "Project Description"; });
    if (!c.Shown) {
      EXPECT_EQ(it, lines.end()) << c.Lines.front();
    } else {
      ASSERT_NE(it, lines.end()) << c.Lines.front();
      EXPECT_EQ(it->Value, c.Shown);
    }
  }
  // The user line names the system user, or "Unknown".
  EXPECT_EQ(ProjectBlockLines(ctx, TSummaryReportInfo{})[3], (TLabelValue{"Logged in System User", "Unknown"}));
  ctx.Options.ReportNotes = {"Enter any notes you want included in the generated reports ", "for this project"};
  EXPECT_EQ(ReportNotesText(ctx), "");
  ctx.Options.ReportNotes = {"Door opened", "twice"};
  EXPECT_EQ(ReportNotesText(ctx), "Door opened\ntwice");
}

class QuantityTexts : public ::testing::Test {
 protected:
  QuantityTexts() {
    auto e = std::make_unique<TQVSDataSet>();
    e->TemperatureSeries.Add(20);
    ctx.DataFileList.AddEntry("/data/a.kv", std::move(e));
    ctx.Results.Temperature.SummaryStart = kT0;
    ctx.Results.Temperature.SummaryEnd = kT0 + 49 * kOneHour + 5 * kOneMinute + 7 * kOneSecond;
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (const TLabelValue& l : QuantityBlockLines(ctx, true)) labels.push_back(l.Label);
    return labels;
  }
  test::TRecordingConsole console;
  TQVSContext ctx{console};
};

TEST_F(QuantityTexts, TheReferenceKindDecidesTheLinesUnderTheReference) {
  ctx.Settings.TRefUnitID = "U-7";
  ctx.Settings.TRefProbeID = "P-3";
  ctx.Results.Temperature.Reference.ReferenceShortText = "K1200006";
  ctx.Results.Temperature.Reference.MatchedCSVColumn = 3;
  ctx.Results.Temperature.Reference.MatchedCSVChannelID = "Chamber T";
  const std::vector<std::string> head{"Temperature Reporting Interval", "Temperature Reporting Duration",
                                      "Temperature Reference"};
  const std::vector<std::string> tail{"Upper Limit", "Lower Limit"};
  const struct {
    std::uint8_t Kind;
    std::vector<std::string> Description;
    std::vector<std::string> Lines;
  } cases[] = {
      {rdsNone, {}, {}},
      {rdsConstant, {}, {}},
      {rdsMean, {}, {}},
      {rdsASCII, {" "}, {"    Measurement Unit ID", "    Probe"}},
      {rdsReferenceLog, {"Calibrated 2026"}, {"    Measurement Unit ID", "    Probe", "    Description"}},
      {rdsLogger, {}, {"    Logger serial number"}},
      {rdsCSV, {}, {"    CSV Column", "    CSV Channel ID"}},
  };
  for (const auto& c : cases) {
    ctx.Options.TemperatureReference.Source = c.Kind;
    ctx.Settings.TRefDescription = c.Description;
    std::vector<std::string> expected = head;
    expected.insert(expected.end(), c.Lines.begin(), c.Lines.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Labels(), expected) << int(c.Kind);
  }
  ctx.Options.TemperatureReference.Source = rdsCSV;
  const std::vector<TLabelValue> lines = QuantityBlockLines(ctx, true);
  EXPECT_EQ(lines[1].Value, "49:05:07");
  EXPECT_EQ(lines[3], (TLabelValue{"    CSV Column", "3"}));
  EXPECT_EQ(lines[4], (TLabelValue{"    CSV Channel ID", "Chamber T"}));
  // Only the limits the project reports time beyond.
  ctx.Options.SummaryTimeAbove = false;
  EXPECT_EQ(QuantityBlockLines(ctx, true).back(), (TLabelValue{"Lower Limit", "-10.00 \xC2\xB0" "C"}));
  EXPECT_EQ(Labels().size(), 6u);
  ctx.DataFileList.Entry(0).Enabled = false;
  EXPECT_EQ(QuantityBlockLines(ctx, true),
            (std::vector<TLabelValue>{{"No loggers in project contain temperature records.", ""}}));
}

TEST_F(QuantityTexts, TheIntervalParagraphSaysHowTheWindowMetTheRequest) {
  ctx.Options.SummaryEntireLoggerRecord = false;
  const TDateTime start = kT0, end = kT0 + 1;
  ctx.Options.SetSummaryStart(start);
  ctx.Options.SetSummaryEnd(end);
  TQuantityResults& t = ctx.Results.Temperature;
  t.SummaryStart = start + 0.9 * kOneMillisecond;
  t.SummaryEnd = end - 0.9 * kOneMillisecond;
  EXPECT_EQ(IntervalParagraph(ctx, true),
            "Only the temperature samples between the specified times of Sun 1 Mar 2026 08:00:00 and Mon 2 Mar 2026 "
            "08:00:00 (more or less) for each logger were analyzed. The actual number of samples analyzed and the "
            "time they span is shown with each logger.");
  t.SummaryStart = start;
  t.SummaryEnd = end - kOneSecond;
  EXPECT_EQ(IntervalParagraph(ctx, true),
            "The summary report was requested between the specified times of Sun 1 Mar 2026 08:00:00 and Mon 2 Mar "
            "2026 08:00:00, however the temperature samples in some of the loggers did not fully cover the specified "
            "time period. Accordingly the reporting interval has been reduced to an interval that includes the time "
            "interval logged by every logger (and the reference if specified). The actual reporting interval is Sun 1 "
            "Mar 2026 08:00:00 to Mon 2 Mar 2026 07:59:59 (a difference of approximately 1 second). The actual number "
            "of samples analyzed and the time they span is shown with each logger.");
  ctx.Results.Humidity = t;
  EXPECT_NE(IntervalParagraph(ctx, false).find("however the humidity samples in some"), std::string::npos);
  ctx.Options.SummaryEntireLoggerRecord = true;
  EXPECT_EQ(IntervalParagraph(ctx, false).rfind("The entire humidity sample record (more or less)", 0), 0u);
}

}  // namespace
}  // namespace qvs
