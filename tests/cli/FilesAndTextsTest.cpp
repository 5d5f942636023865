// What qvs-cli writes and shows: a report never replaces a file the run reads or blocks on a named
// pipe, a failed write leaves the old report and says why, and texts from a file reach the terminal
// with their control characters escaped.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "FileSizeLimit.h"
#include "Sha256sum.h"
#include "TempFolder.h"
#include "Watchdog.h"
#include "Workstation.h"
#include "cli/Commands.h"
#include "datafiles/LoggerSimulator.h"
#include "demo/DemoProject.h"

namespace qvs::cli {
namespace {

constexpr int kExitReportNotWritten = 4;  // qvs-cli run's status for a report that was not written

struct TCliResult {
  int Status;
  std::string Out;
  std::string Err;
};

TCliResult Cli(const std::vector<std::string>& args) {
  // qvs-cli run uses a workstation: this process's own, never the user's.
  static qvs::test::TIsolatedWorkstation workstation;
  std::ostringstream out, err;
  const int status = RunCommandLine(args, out, err);
  return {status, out.str(), err.str()};
}

class FilesAndTexts : public ::testing::Test {
 protected:
  test::TTempFolder Dir;
  std::string Project = WriteDemoProject(Dir.File("demo")).ProjectFile;
};

// The report file named as the project itself, a data file or a reference file, however spelled,
// is refused before the run, and the file stays as it was.
TEST_F(FilesAndTexts, TheReportNeverReplacesAFileTheRunReads) {
  Dir.Link("loggers-link", Dir.File("demo/loggers"));
  const std::string projectText = test::ReadWholeFile(Project);
  for (const std::string& target :
       {Project, Dir.File("loggers-link/../Chamber validation.qvs"), Dir.File("loggers-link/centre.kv"),
        Dir.File("demo/reference-instrument.csv")}) {
    SCOPED_TRACE(target);
    const TCliResult r = Cli({"run", "--report", target, Project});
    EXPECT_EQ(r.Status, kExitReportNotWritten);
    EXPECT_NE(r.Err.find("qvs-cli run: cannot write the report to " + target + ": It is a file the run reads ("),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(r.Out.find("Processing started"), std::string::npos);  // refused before the run
  }
  EXPECT_EQ(test::ReadWholeFile(Project), projectText);
}

TEST_F(FilesAndTexts, AReportToANamedPipeNobodyReadsFailsAtOnce) {
  const test::TBlockingWatchdog watchdog;
  const std::string pipe = Dir.MakeFifo("report.fifo");
  const TCliResult r = Cli({"run", "-q", "--report", pipe, Project});
  EXPECT_EQ(r.Status, kExitReportNotWritten);
  EXPECT_NE(r.Err.find("cannot write the report to " + pipe + ": Nobody reads from the named pipe"), std::string::npos)
      << r.Err;
  struct stat st {};
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A disk that fills while the report is written (here a file size limit in a child process) keeps
// the old report whole, and the message gives the system's reason.
TEST_F(FilesAndTexts, AReportThatCannotBeWrittenKeepsTheOldOneAndSaysWhy) {
  const std::string report = Dir.Write("report.txt", "the report of last week");
  const std::string message = test::RunWithFileSizeLimit(1000, [&] {
    const TCliResult r = Cli({"run", "-q", "--no-pdf", "--report", report, Project});
    return std::to_string(r.Status) + "|" + r.Err;
  });
  // The file size limit also stops the event log's lines; what they lose is said on lines of their own.
  const std::string expected = "qvs-cli run: cannot write the report to " + report + ": File too large\n";
  EXPECT_EQ(message.rfind(std::to_string(kExitReportNotWritten) + "|", 0), 0u) << message;
  EXPECT_NE(message.find(expected), std::string::npos) << message;
  std::istringstream lines(message.substr(message.find('|') + 1));
  for (std::string line; std::getline(lines, line);)
    if (line + "\n" != expected) EXPECT_NE(line.find(" log file "), std::string::npos) << line;
  EXPECT_EQ(test::ReadWholeFile(report), "the report of last week");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), std::filesystem::directory_iterator()),
            2);  // demo/ and report.txt: no temporary file left
}

// A crafted file must not send escape sequences to the terminal through inspect's output.
TEST_F(FilesAndTexts, InspectShowsControlCharactersEscaped) {
  sim::TLoggerDescription d;
  d.OwnerName = "A\x1B[2J";
  d.UserFields = {{"Site", "x\x1B]0;title\x07\x1B[31mred"}};
  const std::string kv = Dir.File("crafted.kv");
  sim::WriteLegacyFile(d, kv);
  const TCliResult r = Cli({"inspect", kv});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_EQ(r.Out.find('\x1B'), std::string::npos);
  EXPECT_EQ(r.Out.find('\x07'), std::string::npos);
  EXPECT_NE(r.Out.find("A<0x1B>[2J"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("Site: x<0x1B>]0;title<0x07><0x1B>[31mred"), std::string::npos) << r.Out;
}

// inspect and the report's calibration table show the same two expiry dates under the same names.
TEST_F(FilesAndTexts, InspectNamesBothExpiryDates) {
  const TCliResult r = Cli({"inspect", Dir.File("demo/loggers/centre.kv")});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_NE(r.Out.find("  Expires (logger display): 2027-04-01 00:00:00\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("  Expires (validation):    2027-03-02 00:00:00\n"), std::string::npos) << r.Out;
}

// inspect names each file by its size and SHA-256, as the report's "Data Files" section does.
TEST_F(FilesAndTexts, InspectNamesTheFileBySizeAndSHA256) {
  for (const char* name : {"demo/loggers/centre.kv", "demo/loggers/top-front-right.kvx"}) {
    const std::string path = Dir.File(name);
    const TCliResult r = Cli({"inspect", path});
    ASSERT_EQ(r.Status, kExitOK) << r.Err;
    EXPECT_NE(r.Out.find("File size:                 " + std::to_string(std::filesystem::file_size(path)) + " bytes\n"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("SHA-256:                   " + test::Sha256sum(path) + "\n"), std::string::npos) << r.Out;
  }
}

TEST_F(FilesAndTexts, InspectSaysWhatAPathIsWhenItIsNoFile) {
  const test::TBlockingWatchdog watchdog;
  TCliResult r = Cli({"inspect", Dir.Folder()});
  EXPECT_EQ(r.Status, kExitFailed);
  EXPECT_EQ(r.Err, "qvs-cli inspect: " + Dir.Folder() + ": It is a folder, not a file\n");
  r = Cli({"inspect", Dir.MakeFifo("pipe.kv")});
  EXPECT_EQ(r.Err, "qvs-cli inspect: " + Dir.File("pipe.kv") + ": It is a named pipe, not a regular file\n");
  r = Cli({"inspect", Dir.File("missing.kv")});
  EXPECT_EQ(r.Err, "qvs-cli inspect: " + Dir.File("missing.kv") + ": No such file or directory\n");
}

// A limit written with a decimal comma does not convert: the default is used, and the run says so in
// its output and in the report's advisories; with defaults that cross, the run stops instead.
TEST_F(FilesAndTexts, AProjectValueThatCannotBeReadIsToldAndCrossedLimitsStopTheRun) {
  const auto setValue = [this](const std::string& key, const std::string& value) {
    std::string text = test::ReadWholeFile(Project);
    const std::size_t from = text.find("<" + key + ">") + key.size() + 2;
    text.replace(from, text.find("</" + key + ">") - from, value);
    Dir.Write("demo/Chamber validation.qvs", text);
  };
  setValue("SummaryLowerTemperatureLimit", "22,5");
  TCliResult r = Cli({"run", Project});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  const std::string note =
      "Project value SummaryLowerTemperatureLimit \"22,5\" could not be read; the default -10.00 was used";
  EXPECT_NE(r.Out.find("Note: " + note + "\n"), std::string::npos) << r.Out;
  const std::size_t advisories = r.Out.find("Advisories - ");
  ASSERT_NE(advisories, std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("\n" + note + "\n", advisories), std::string::npos) << r.Out;

  setValue("SummaryLowerTemperatureLimit", "22.5");
  setValue("SummaryUpperTemperatureLimit", "8,5");
  r = Cli({"run", Project});
  EXPECT_EQ(r.Status, 3);  // stopped by an error in the options
  EXPECT_NE(r.Out.find("Error: The upper temperature limit (10.00 \u00B0C) is below the lower temperature limit "
                       "(22.50 \u00B0C)"),
            std::string::npos)
      << r.Out;
}

}  // namespace
}  // namespace qvs::cli
