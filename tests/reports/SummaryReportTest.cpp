// The summary report body on a recording page with simple metrics (a 9 pt font: 0.9 mm per
// character, 4.5 mm lines, 3.6 mm ascent), after real processing runs over loggers held in memory.

#include "reports/SummaryReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "FakeServices.h"
#include "FixedMetrics.h"
#include "RecordingConsole.h"
#include "core/Processing.h"
#include "core/Statistics.h"
#include "reference/ReferenceSources.h"
#include "reports/RecordingPage.h"
#include "reports/ResultsTables.h"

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
    services.Files[path] = data;
    auto e = std::make_unique<TQVSDataSet>();
    e->LoggerData = data;
    e->Enabled = enabled;
    e->ID = id;
    RebuildSeries(*e);
    ctx.DataFileList.AddEntry(path, std::move(e));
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

}  // namespace
}  // namespace qvs
