// The bundled demonstration: written, loaded as a project and run, it shows what it is built to
// show.

#include <gtest/gtest.h>

#include "RecordingConsole.h"
#include "TempFolder.h"
#include "core/FileStatus.h"
#include "core/Processing.h"
#include "demo/DemoProject.h"
#include "project/Project.h"
#include "reports/TextReport.h"
#include "services/StandardRunServices.h"

namespace qvs {
namespace {

const TQVSDataSet* EntryWithID(const TQVSContext& ctx, const std::string& id) {
  for (int i = 0; i < ctx.DataFileList.Count(); ++i)
    if (ctx.DataFileList.Entry(i).ID == id) return &ctx.DataFileList.Entry(i);
  return nullptr;
}

// The demonstration written and run with the given locale forms, its report in 'report'.
class Demo : public ::testing::Test {
 protected:
  void Run(TFormatSettings fs);

  test::TTempFolder dir;
  test::TRecordingConsole console;
  TQVSContext ctx{console};
  TStandardRunServices services;
  std::string report;
};

void Demo::Run(TFormatSettings fs) {
  const TDemoResult demo = WriteDemoProject(dir.File("demo"));
  EXPECT_EQ(demo.LoggerFiles, 12);
  ctx.FormatSettings = std::move(fs);
  ctx.Services = &services;
  services.ReportWriter = [&](TQVSContext& c) { report = TextSummaryReport(c, {"Chamber validation", "", "tester", c.Now()}); };
  TProjectState state;
  ASSERT_TRUE(LoadProject(ctx, state, demo.ProjectFile)) << state.LastError;
  ASSERT_EQ(ctx.DataFileList.Count(), 12);
  RefreshDataFileStatus(ctx);
  DoProcessData(ctx);
  ASSERT_FALSE(ctx.Halted) << testing::PrintToString(console.Output);
}

TEST_F(Demo, RunsAndShowsTheColdSpotTheDriftAndTheOffset) {
  Run(TFormatSettings::Invariant());
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(ctx.DataFileList.CountTemperature(), 11);
  EXPECT_EQ(ctx.DataFileList.CountHumidity(), 8);

  // Legacy and structured files side by side, the structured ones in each of their encodings, all
  // loaded with their samples.
  int structured = 0;
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) {
    const std::string& path = ctx.DataFileList.Path(i);
    if (!path.ends_with(".kvx")) continue;
    ++structured;
    const TQVSDataSet& e = ctx.DataFileList.Entry(i);
    EXPECT_EQ(e.LoggerData.SampleSet.TemperatureSamples.Count(), 1440) << path;
    EXPECT_TRUE(e.UsesTemperature()) << path;
  }
  EXPECT_EQ(structured, 3);

  const TQVSDataSet* door = EntryWithID(ctx, "Door seal (cold spot)");
  const TQVSDataSet* drift = EntryWithID(ctx, "Shelf 2 (drifting)");
  const TQVSDataSet* offset = EntryWithID(ctx, "Shelf 3 (out of calibration)");
  const TQVSDataSet* centre = EntryWithID(ctx, "Centre");
  ASSERT_TRUE(door && drift && offset && centre);
  const double reference = ctx.Results.Temperature.Reference.Series.Statistics().Mean;
  EXPECT_NEAR(reference, 25.0, 0.02);
  // The centre logger's calibration points take out its sensor error.
  EXPECT_NEAR(centre->TemperatureSeries.Statistics().Mean - reference, 0.0, 0.02);
  // The door seal goes far colder than anything else and spends time below the lower limit.
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) {
    const TQVSDataSet& e = ctx.DataFileList.Entry(i);
    if (&e != door && e.UsesTemperature()) {
      EXPECT_GT(e.TemperatureSeries.Statistics().Minimum, 24.0) << e.ID;
    }
  }
  EXPECT_LT(door->TemperatureSeries.Statistics().Minimum, 23.0);
  EXPECT_GT(door->TemperatureSeries.Statistics().CountBelow, 0);
  // The drifting logger climbs by about 0.6 °C a day; the others stay level.
  const double perDay = drift->TemperatureSeries.Statistics().Slope * 1440;
  EXPECT_NEAR(perDay, 0.6, 0.05);
  EXPECT_NEAR(centre->TemperatureSeries.Statistics().Slope * 1440, 0.0, 0.05);
  // The logger out of calibration reads about 0.55 °C high.
  EXPECT_NEAR(offset->TemperatureSeries.Statistics().Mean - reference, 0.55, 0.03);
  // The disabled spare is in no table.
  EXPECT_EQ(report.find("Spare (not placed)"), std::string::npos);
  EXPECT_NE(report.find("Temperature Results"), std::string::npos);
  EXPECT_NE(report.find("Humidity Results"), std::string::npos);
  EXPECT_NE(report.find("(WARNING - within 21d of last logger sample; logger display: "), std::string::npos);
  // Both expiry dates, each named: the validation's (no grace once a logger was used) and the one
  // the logger displays (with its 30 grace days), so that neither is read for the other.
  EXPECT_NE(report.find("Calibration was set to expire on Tue 2 Mar 2027 00:00:00 (logger display: Thu 1 Apr 2027 "
                        "00:00:00)"),
            std::string::npos)
      << report;
}

// The instruments and the simulator write "." in their files; a locale whose decimal separator is
// a comma reads them all the same and shows its own forms in the report.
TEST_F(Demo, RunsUnderACommaLocale) {
  TFormatSettings german = TFormatSettings::FromLocale("de_DE.UTF-8");
  ASSERT_EQ(german.DecimalSeparator, ",") << "the locale de_DE.UTF-8 is not installed (scripts/setup.sh makes it)";
  Run(german);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_NEAR(ctx.Results.Temperature.Reference.Series.Statistics().Mean, 25.0, 0.02);
  EXPECT_EQ(ctx.DataFileList.CountTemperature(), 11);
  EXPECT_NE(report.find("27,00 \u00B0C"), std::string::npos) << report;  // the upper limit
}

}  // namespace
}  // namespace qvs
