// Writing the summary report file: folder, name, messages, past reports, opening, sequence number,
// and every way the file may fail to be written.

#include "reports/SummaryReportFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "RecordingConsole.h"
#include "TempFolder.h"
#include "core/DateTime.h"
#include "core/FormatSettings.h"

namespace qvs {
namespace {

using test::TRecordingConsole;
using test::TTempFolder;

// Tests WriteSummaryReport, which takes a context, an output state and a job, and returns a result
// saying whether a report was asked for, written or failed to open, with its path and error. The
// fixture fakes rendering and opening through the job's callbacks: it records each decor rendered
// and each path opened, and it fixes the clock at kNow so that file names are predictable. Each
// test changes settings, options or the job, calls Write, then checks the file on disk, console
// messages and boxes, the past-report list, the sequence number and the state.
const TDateTime kNow = EncodeDateTime(2026, 3, 4, 5, 6, 7);

class SummaryReportFileTest : public ::testing::Test {
 protected:
  SummaryReportFileTest() {
    // Neither the folder nor its parent exists yet, so the default case also checks that nested
    // folders are created.
    Ctx.Settings.SummaryReportFolder = Dir.File("reports/2026");  // missing, with a missing parent
    Ctx.Settings.SequenceNumber = 41;
    Ctx.Options.SummaryReport = true;
    Ctx.Options.SummaryOpenPDF = true;
    Job.ProjectFile = Dir.File("Cold Room.qvs");
    // Render returns the file's bytes as a string. Setting RenderError makes it throw EReportError
    // with that message, which is how the failure tests make rendering fail.
    Job.Render = [this](const TReportDecor& decor, const TReportBody&) {
      Rendered.push_back(decor);
      if (RenderError) throw EReportError(RenderError);
      return std::string("%PDF-1.5 report of ") + decor.Fields.Filename;
    };
    // Returns OpenWorks, so a test can make opening fail without touching the file system.
    Job.OpenFile = [this](const std::string& path) {
      Opened.push_back(path);
      return OpenWorks;
    };
  }

  TSummaryReportResult Write() { return WriteSummaryReport(Ctx, State, Job); }

  TTempFolder Dir;
  TRecordingConsole Console;
  // The clock always returns kNow, which is why default names end in 20260304 050607 and why
  // LastReportRunDate equals kNow.
  TQVSContext Ctx{Console, TFormatSettings::Invariant(), [] { return kNow; }};
  TReportOutputState State;
  TSummaryReportJob Job;
  std::vector<TReportDecor> Rendered;
  std::vector<std::string> Opened;
  const char* RenderError = nullptr;
  bool OpenWorks = true;
};

TEST_F(SummaryReportFileTest, WritesTheNamedFileIntoACreatedFolderListsItAndOpensIt) {
  const TSummaryReportResult r = Write();
  // The default name is the project file's stem, then kNow's date and time, placed in the
  // configured folder.
  const std::string path = Dir.File("reports/2026/Cold Room 20260304 050607.pdf");
  EXPECT_TRUE(r.Asked);
  EXPECT_TRUE(r.Written);
  EXPECT_EQ(r.Path, path);
  EXPECT_EQ(test::ReadWholeFile(path), "%PDF-1.5 report of Cold Room 20260304 050607.pdf");
  EXPECT_TRUE(Console.HasOutput("Writing summary report file " + path));
  EXPECT_EQ(Console.Status(), "Writing summary report file " + path);
  EXPECT_TRUE(Console.Boxes.empty());
  EXPECT_EQ(Ctx.Settings.PastReports, (std::vector<std::string>{path}));
  EXPECT_EQ(Opened, (std::vector<std::string>{path}));
  // One write moves the sequence number from 41 to 42.
  EXPECT_EQ(Ctx.Settings.SequenceNumber, 42);
  EXPECT_EQ(Ctx.Options.LastReportRunDate, kNow);
  EXPECT_EQ(State.CurrentReportFile, path);
  ASSERT_EQ(Rendered.size(), 1u);
  EXPECT_EQ(Rendered[0].Fields.Project, "Cold Room");
  EXPECT_EQ(Rendered[0].PrintTime, kNow);
  EXPECT_EQ(Rendered[0].Setup.Title, "Kestova QVS Report");
  EXPECT_TRUE(Rendered[0].Setup.Landscape);  // the project's default orientation
}

TEST_F(SummaryReportFileTest, NothingAtAllWhenTheProjectAsksForNoReport) {
  Ctx.Options.SummaryReport = false;
  const TSummaryReportResult r = Write();
  EXPECT_FALSE(r.Asked);
  EXPECT_EQ(Ctx.Settings.SequenceNumber, 41);
  EXPECT_TRUE(Rendered.empty());
  EXPECT_TRUE(Console.Output.empty());
  EXPECT_FALSE(std::filesystem::exists(Dir.File("reports")));
}

TEST_F(SummaryReportFileTest, PicturesNumbersTargetsAndDataFolders) {
  // The number in the name is the sequence number before it grows.
  Ctx.Settings.SummaryReportFilename = "\"Report\" # \"v1.2\"";
  Ctx.Options.SummaryOpenPDF = false;
  EXPECT_EQ(Write().Path, Dir.File("reports/2026/Report 41 v1.pdf"));
  EXPECT_EQ(Write().Path, Dir.File("reports/2026/Report 42 v1.pdf"));
  EXPECT_TRUE(Opened.empty());
  // Beside the first data file when asked.
  Ctx.Settings.SameAsDataFolder = true;
  Ctx.DataFileList.AddEntry(Dir.File("loggers/a.kv"), std::make_unique<TQVSDataSet>());
  EXPECT_EQ(Write().Path, Dir.File("loggers/Report 43 v1.pdf"));
  // A target of the caller's own.
  Job.TargetPath = Dir.File("out/mine.pdf");
  // Job.Open opens this target even though SummaryOpenPDF was switched off earlier in the test.
  Job.Open = true;
  const TSummaryReportResult r = Write();
  EXPECT_TRUE(r.Written);
  EXPECT_EQ(r.Path, Dir.File("out/mine.pdf"));
  EXPECT_EQ(Rendered.back().Fields.Filename, "mine.pdf");
  EXPECT_EQ(Opened, (std::vector<std::string>{Dir.File("out/mine.pdf")}));
  // Four writes moved the sequence number from 41 to 45. Each write, including the one to the
  // caller's own target, counts once and lists its path, which gives four past reports.
  EXPECT_EQ(Ctx.Settings.SequenceNumber, 45);
  EXPECT_EQ(Ctx.Settings.PastReports.size(), 4u);
}

TEST_F(SummaryReportFileTest, AFolderThatCannotBeCreatedIsReportedAndNothingIsListed) {
  // A plain file named blocker stands where the parent folder must go, so the folder cannot be
  // created.
  Dir.Write("blocker", "a file where a folder should be");
  Ctx.Settings.SummaryReportFolder = Dir.File("blocker/reports");
  const TSummaryReportResult r = Write();
  EXPECT_FALSE(r.Written);
  ASSERT_EQ(Console.Boxes.size(), 1u);
  EXPECT_EQ(Console.Boxes[0].Text, "Unable to create folder: " + Dir.File("blocker/reports") + "/");
  EXPECT_EQ(Console.Boxes[0].HelpContext, 1341);
  EXPECT_EQ(Console.Boxes[0].Kind, TMessageKind::Error);
  EXPECT_TRUE(Rendered.empty());
  EXPECT_TRUE(Ctx.Settings.PastReports.empty());
  EXPECT_TRUE(Opened.empty());
  // The sequence number still grows, although nothing was rendered or listed.
  EXPECT_EQ(Ctx.Settings.SequenceNumber, 42);
}

TEST_F(SummaryReportFileTest, AReportThatFailsLeavesTheOldFileWholeAndSaysWhy) {
  Ctx.Options.SummaryOpenPDF = false;
  const std::string oldReport = Dir.Write("out/report.pdf", "last week's report");
  Job.TargetPath = oldReport;
  const struct {
    const char* RenderError;
    mode_t Mode;
    const char* Reason;
  } cases[] = {
      {"Pen width 1e+300 mm is out of range", 0644, "Pen width 1e+300 mm is out of range"},
      {nullptr, 0444, "The file is read-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    Console.Boxes.clear();
    RenderError = c.RenderError;
    // Mode 0444 makes the old file read-only, so the write fails after a successful render. Mode
    // 0644 leaves only the render error to fail the write.
    ASSERT_EQ(::chmod(oldReport.c_str(), c.Mode), 0);
    const int sequence = Ctx.Settings.SequenceNumber;
    const TSummaryReportResult r = Write();
    EXPECT_FALSE(r.Written);
    EXPECT_EQ(r.Error, c.Reason);
    ASSERT_EQ(Console.Boxes.size(), 1u);
    EXPECT_EQ(Console.Boxes[0].Text,
              std::string("Unable to create report report.pdf (is the PDF file already open?)\r\rError: ") + c.Reason);
    EXPECT_EQ(Console.Boxes[0].HelpContext, 1339);
    EXPECT_EQ(test::ReadWholeFile(oldReport), "last week's report");
    // Unlike the folder failure, a write that fails here still lists the path and advances the
    // sequence number.
    EXPECT_EQ(Ctx.Settings.PastReports.back(), oldReport) << "a failed report is still listed";
    EXPECT_EQ(Ctx.Settings.SequenceNumber, sequence + 1);
  }
  // Never over a file the run reads.
  ASSERT_EQ(::chmod(oldReport.c_str(), 0644), 0);
  RenderError = nullptr;
  // Naming the target in DoNotReplace makes the writer refuse it and leave its content as it was.
  Job.DoNotReplace = {oldReport};
  EXPECT_FALSE(Write().Written);
  EXPECT_EQ(test::ReadWholeFile(oldReport), "last week's report");
}

TEST_F(SummaryReportFileTest, AFileThatDoesNotOpenIsReportedButStaysWritten) {
  // A failed open is reported in a box with help context 1339, but the result still counts as
  // written.
  OpenWorks = false;
  const TSummaryReportResult r = Write();
  EXPECT_TRUE(r.Written);
  EXPECT_TRUE(r.OpenFailed);
  ASSERT_EQ(Console.Boxes.size(), 1u);
  EXPECT_EQ(Console.Boxes[0].Text, "Unable to open PDF report file " + r.Path);
  EXPECT_EQ(Console.Boxes[0].HelpContext, 1339);
}

TEST_F(SummaryReportFileTest, TheGridIsRefreshedWithTheNewReport) {
  TPastReportsModel grid;
  // With a grid attached to the state, the write refreshes it, so it gains one row with the new
  // path.
  State.PastReportsGrid = &grid;
  Ctx.Options.SummaryOpenPDF = false;
  const TSummaryReportResult r = Write();
  ASSERT_EQ(grid.Rows().size(), 1u);
  EXPECT_EQ(grid.Rows()[0].Path, r.Path);
}

}  // namespace
}  // namespace qvs
