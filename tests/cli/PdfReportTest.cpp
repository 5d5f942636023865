// qvs-cli run writes the summary report as a PDF file: a real, valid PDF with the report's texts,
// under the name picture in the report folder or where --pdf says, and never half a file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <algorithm>

#include "CliTestSupport.h"
#include "FileSizeLimit.h"
#include "TempFolder.h"
#include "RecordingConsole.h"
#include "Sha256sum.h"
#include "demo/DemoProject.h"
#include "project/Project.h"

namespace qvs::cli {
namespace {

using test::Cli;
using test::TCliResult;

constexpr int kExitReportNotWritten = 4;

// Runs a shell command; its standard output and exit status.
std::pair<int, std::string> Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return {-1, ""};
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::vector<std::string> PdfFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".pdf") names.push_back(e.path().filename().string());
  return names;
}

class PdfReport : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdftotext", "pdffonts"})
      ASSERT_EQ(Shell(std::string("command -v ") + tool).first, 0) << tool << " is needed (scripts/setup.sh installs it)";
  }
  qvs::test::TTempFolder Dir;
  std::string Project = WriteDemoProject(Dir.File("demo")).ProjectFile;
};

TEST_F(PdfReport, TheDemoRunWritesAValidPdfWithTheTitleBlockAndEmbeddedFonts) {
  const std::string pdf = Dir.File("out/demo report.pdf");
  const TCliResult r = Cli({"run", "--no-report", "--pdf", pdf, Project});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("Writing summary report file " + pdf + "\n"), std::string::npos) << r.Out;
  const auto check = Shell("qpdf --check " + Quoted(pdf));
  EXPECT_EQ(check.first, 0) << check.second;
  const auto text = Shell("pdftotext -layout " + Quoted(pdf) + " -");
  ASSERT_EQ(text.first, 0) << text.second;
  for (const char* expected : {"QVS Summary Report", "Chamber validation", "Temperature Reporting Interval",
                               "Temperature Reference", "Filename: demo report.pdf", "Project Name: Chamber validation"})
    EXPECT_NE(text.second.find(expected), std::string::npos) << expected << "\n" << text.second;
  // "Page n of m" with the real total on every page.
  const std::regex pages("Page ([0-9]+) of ([0-9]+)");
  int seen = 0;
  for (auto it = std::sregex_iterator(text.second.begin(), text.second.end(), pages); it != std::sregex_iterator();
       ++it) {
    ++seen;
    EXPECT_EQ((*it)[1].str(), std::to_string(seen));
  }
  const auto info = Shell("pdfinfo " + Quoted(pdf));
  EXPECT_TRUE(std::regex_search(info.second, std::regex(R"(Title: +Kestova QVS Report\n)"))) << info.second;
  const auto fonts = Shell("pdffonts " + Quoted(pdf));
  EXPECT_EQ(fonts.first, 0);
  // Every font line says "yes" for embedded (the third flag column from the right).
  const std::regex fontLine(R"(\n\S+\s+\S+.*?\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+)");
  int fontCount = 0;
  for (auto it = std::sregex_iterator(fonts.second.begin(), fonts.second.end(), fontLine); it != std::sregex_iterator();
       ++it) {
    ++fontCount;
    EXPECT_EQ((*it)[1].str(), "yes") << fonts.second;
  }
  EXPECT_GT(fontCount, 0) << fonts.second;
}

// The PDF shows what the text report of the same run shows: its sections in the same order and
// every line of its tables, cell for cell.
TEST_F(PdfReport, ThePdfHoldsTheSectionsAndEveryTableLineOfTheTextReport) {
  const std::string pdf = Dir.File("report.pdf"), text = Dir.File("report.txt");
  const TCliResult r = Cli({"run", "-q", "--report", text, "--pdf", pdf, Project});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Shell("qpdf --check " + Quoted(pdf)).first, 0);
  const auto shown = Shell("pdftotext -layout " + Quoted(pdf) + " -");
  ASSERT_EQ(shown.first, 0) << shown.second;
  const auto words = [](const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;) w.push_back(s);
    return w;
  };
  std::vector<std::vector<std::string>> pdfLines;
  std::istringstream pdfText(shown.second);
  for (std::string line; std::getline(pdfText, line);) pdfLines.push_back(words(line));

  std::size_t at = 0;
  for (const char* heading : {"Kestova QVS Summary Report", "Signed", "Logged in System User", "Temperature Reporting Interval",
                              "Humidity Reporting Interval", "The following summary report", "Notes",
                              "Temperature Results", "Humidity Results", "Logger Calibration Status"}) {
    const std::size_t found = shown.second.find(heading, at);
    ASSERT_NE(found, std::string::npos) << heading << " missing or out of order";
    at = found;
  }

  std::istringstream report(qvs::test::ReadWholeFile(text));
  bool inTable = false;
  int tableLines = 0;
  for (std::string line; std::getline(report, line);) {
    if (line == "Temperature Results" || line == "Humidity Results" || line == "Logger Calibration Status") {
      inTable = true;
      continue;
    }
    if (!inTable || line.empty() || line.find_first_not_of('=') == std::string::npos) continue;
    ++tableLines;
    EXPECT_NE(std::find(pdfLines.begin(), pdfLines.end(), words(line)), pdfLines.end()) << line;
  }
  EXPECT_GT(tableLines, 30);
}

// The report names every enabled data file and the reference file with the SHA-256 of the bytes the
// run read (on one line, or in halves on two), the same hash the system's own tool gives the file.
TEST_F(PdfReport, TheReportNamesEachDataFileByItsSHA256) {
  const std::string pdf = Dir.File("hashes.pdf");
  const TCliResult r = Cli({"run", "--no-report", "--pdf", pdf, Project});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const auto text = Shell("pdftotext -layout " + Quoted(pdf) + " -");
  ASSERT_EQ(text.first, 0) << text.second;
  EXPECT_NE(text.second.find("Data Files"), std::string::npos);
  EXPECT_NE(text.second.find("Run Details"), std::string::npos);

  qvs::test::TRecordingConsole console;
  TQVSContext ctx(console);
  TProjectState state;
  ASSERT_TRUE(LoadProject(ctx, state, Project)) << state.LastError;
  int enabled = 0;
  for (int i = 0; i < ctx.DataFileList.Count(); ++i) {
    if (!ctx.DataFileList.Entry(i).Enabled) continue;
    ++enabled;
    const std::string hash = qvs::test::Sha256sum(ctx.DataFileList.Path(i));
    ASSERT_EQ(hash.size(), 64u);
    const bool whole = text.second.find(hash) != std::string::npos;
    const bool halves = text.second.find(hash.substr(0, 32)) != std::string::npos &&
                        text.second.find(hash.substr(32)) != std::string::npos;
    EXPECT_TRUE(whole || halves) << ctx.DataFileList.Path(i) << " " << hash;
  }
  EXPECT_GT(enabled, 0);
  // The demo's reference instrument file, which both references come from, is named the same way.
  ASSERT_EQ(ctx.Options.TemperatureReference.Source, rdsCSV);
  const std::string reference = ctx.Options.TemperatureReference.CSVFile;
  const std::string hash = qvs::test::Sha256sum(reference);
  EXPECT_NE(text.second.find(std::filesystem::path(reference).filename().string()), std::string::npos);
  EXPECT_NE(text.second.find("Temperature and humidity reference"), std::string::npos);
  EXPECT_TRUE(text.second.find(hash) != std::string::npos ||
              (text.second.find(hash.substr(0, 32)) != std::string::npos &&
               text.second.find(hash.substr(32)) != std::string::npos))
      << reference << " " << hash;
}

// Without --pdf the file goes to the workstation's report folder under the name picture, the
// sequence number grows and the file joins the past reports.
TEST_F(PdfReport, WithoutPdfOptionTheSettingsNameAndPlaceTheFile) {
  const std::string folder = Dir.File("my reports");
  ASSERT_EQ(Cli({"settings", "set", "SummaryReportFolder", folder}).Status, 0);
  ASSERT_EQ(Cli({"settings", "set", "SummaryReportFilename", "\"%Project% number \"# yyyy"}).Status, 0);
  ASSERT_EQ(Cli({"settings", "set", "SequenceNumber", "7"}).Status, 0);
  TCliResult r = Cli({"run", "-q", "--no-pdf", Project});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(folder));
  r = Cli({"run", "--no-report", Project});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const auto names = PdfFilesIn(folder);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(Chamber validation number 7 \d{4}\.pdf)"))) << names[0];
  EXPECT_NE(r.Out.find("Writing summary report file " + folder + "/" + names[0] + "\n"), std::string::npos) << r.Out;
  EXPECT_EQ(Cli({"settings", "get", "SequenceNumber"}).Out, "8\n");
  EXPECT_NE(Cli({"settings", "get", "PastReports"}).Out.find(folder + "/" + names[0]), std::string::npos);
}

TEST_F(PdfReport, AReadOnlyPdfOrAFolderInTheWayEndsWithTheReportStatusAndKeepsTheFile) {
  const std::string old = Dir.Write("old.pdf", "%PDF- last week");
  ASSERT_EQ(::chmod(old.c_str(), 0444), 0);
  TCliResult r = Cli({"run", "-q", "--no-report", "--pdf", old, Project});
  EXPECT_EQ(r.Status, kExitReportNotWritten);
  EXPECT_NE(r.Err.find("Unable to create report old.pdf (is the PDF file already open?)\n\nError: The file is read-only"),
            std::string::npos)
      << r.Err;
  EXPECT_EQ(qvs::test::ReadWholeFile(old), "%PDF- last week");

  Dir.Write("blocker", "x");
  r = Cli({"run", "-q", "--no-report", "--pdf", Dir.File("blocker/sub/r.pdf"), Project});
  EXPECT_EQ(r.Status, kExitReportNotWritten);
  EXPECT_NE(r.Err.find("Unable to create folder: " + Dir.File("blocker/sub/")), std::string::npos) << r.Err;

  // A folder that does not exist yet is made.
  r = Cli({"run", "-q", "--no-report", "--pdf", Dir.File("new/folder/r.pdf"), Project});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(std::filesystem::is_regular_file(Dir.File("new/folder/r.pdf")));

  // The project itself is never the target.
  r = Cli({"run", "-q", "--no-report", "--pdf", Project, Project});
  EXPECT_EQ(r.Status, kExitReportNotWritten);
  EXPECT_NE(r.Err.find("It is a file the run reads"), std::string::npos) << r.Err;
}

// --open hands the finished file to the desktop's opener; one that fails is told, the report stays.
TEST_F(PdfReport, OpenHandsTheFileToTheDesktopsOpener) {
  const std::string bin = Dir.File("bin");
  std::filesystem::create_directory(bin);
  const std::string log = Dir.File("opened.txt");
  const std::string opener = Dir.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + log + "'\nexit \"${FAKE_OPEN_STATUS:-0}\"\n");
  ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
  const std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";
  ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  const std::string pdf = Dir.File("r.pdf");
  TCliResult r = Cli({"run", "-q", "--no-report", "--open", "--pdf", pdf, Project});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(qvs::test::ReadWholeFile(log), pdf);
  ::setenv("FAKE_OPEN_STATUS", "3", 1);
  r = Cli({"run", "-q", "--no-report", "--open", "--pdf", pdf, Project});
  ::unsetenv("FAKE_OPEN_STATUS");
  ::setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(r.Status, 0) << "the report was written";
  EXPECT_NE(r.Err.find("Unable to open PDF report file " + pdf + " [help 1339]"), std::string::npos) << r.Err;
  // Without --open nothing is opened, whatever the project says.
  std::filesystem::remove(log);
  ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  r = Cli({"run", "-q", "--no-report", "--pdf", pdf, Project});
  ::setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(log));
}

// A disk that fills while the PDF is written (a file size limit in a child process): no file under
// the report's name, no temporary file left, the system's reason, the report status.
TEST_F(PdfReport, AFullDiskLeavesNoHalfWrittenReport) {
  const std::string pdf = Dir.File("out/r.pdf");
  std::filesystem::create_directory(Dir.File("out"));
  const std::string message = qvs::test::RunWithFileSizeLimit(2000, [&] {
    const TCliResult r = Cli({"run", "-q", "--no-report", "--pdf", pdf, Project});
    return std::to_string(r.Status) + "|" + r.Err;
  });
  EXPECT_EQ(message.substr(0, 2), std::to_string(kExitReportNotWritten) + "|") << message;
  EXPECT_NE(message.find("Error: File too large"), std::string::npos) << message;
  EXPECT_TRUE(std::filesystem::is_empty(Dir.File("out")));
}

}  // namespace
}  // namespace qvs::cli
