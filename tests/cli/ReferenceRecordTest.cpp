// qvs-cli reference: the recorder against an instrument on a pseudo-terminal, and a run whose
// temperature reference is the log it recorded in the workstation.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <thread>

#include "CliTestSupport.h"
#include "TempFolder.h"
#include "Watchdog.h"
#include "cli/CliValues.h"
#include "core/DateTime.h"
#include "datafiles/LoggerSimulator.h"
#include "reference/InstrumentSimulator.h"

namespace qvs::cli {
namespace {

using test::Cli;
using test::TCliResult;
using testing::HasSubstr;

// The values of the "R" lines of every reference sample log file in the folder.
std::vector<double> RecordedReadings(const std::string& folder) {
  std::vector<double> values;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with("QVS Reference Samples ") || e.path().extension() != ".log") continue;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line))
      if (line.size() > 16 && line[15] == 'R') values.push_back(std::stod(line.substr(16, line.find(';') - 16)));
  }
  return values;
}

// The numbers of the report's "Reference" row of temperature results.
std::vector<std::string> ReferenceRow(const std::string& report) {
  const auto at = report.find("\nReference ");
  if (at == std::string::npos) return {};
  std::istringstream row(report.substr(at + 1, report.find('\n', at + 1) - at - 1));
  std::vector<std::string> words{std::istream_iterator<std::string>(row), {}};
  return words;
}

TEST(ReferenceRecord, ARunOnTheRecordedLogUsesExactlyTheRecordedReadings) {
  qvs::test::TBlockingWatchdog watchdog(60);
  qvs::test::TTempFolder dir;
  TInstrumentSimulatorOptions io;
  io.Interval = 100;
  io.StartValue = 21;
  io.DriftPerHour = 360;  // 0.01 degC a line
  io.Noise = 0.02;
  io.MalformedEvery = 7;
  TPseudoTerminal pty = OpenPseudoTerminal();
  ASSERT_GE(pty.Master, 0) << pty.Error;
  std::atomic<bool> stop{false};
  TInstrumentSimulator instrument(io);
  std::thread playing([&] { instrument.Run(pty.Master, stop); });

  // Recorded into the workstation's reference sample log.
  const TDateTime began = NowLocal();
  const std::string logs = test::ProcessWorkstation().EventLogFolder();
  const TCliResult recorded = Cli({"reference", "record", "--port", pty.Device, "--for", "3s", "--no-correction"});
  stop.store(true);
  playing.join();
  pty.Close();
  ASSERT_EQ(recorded.Status, kExitOK) << recorded.Err;
  EXPECT_THAT(recorded.Out, HasSubstr("Reference found: HART Scientific"));
  EXPECT_THAT(recorded.Err, HasSubstr("Error: Invalid"));  // the malformed lines, told and not recorded
  const std::vector<double> readings = RecordedReadings(logs);
  ASSERT_GE(readings.size(), 10u) << recorded.Out;
  EXPECT_THAT(recorded.Out, HasSubstr("Stopped: " + std::to_string(readings.size()) + " readings recorded"));

  // Loggers that logged through the recording, in a project whose temperature reference is the log.
  std::filesystem::create_directories(dir.File("loggers"));
  for (int i = 0; i < 2; ++i) {
    sim::TLoggerDescription d;
    d.SamplePeriodSeconds = 2;
    d.FirstSampleTime = began - 30 * kOneSecond;
    d.SampleCount = 60;
    d.Temperature.Base = 21 + i;
    sim::WriteLegacyFile(d, dir.File("loggers/logger" + std::to_string(i) + ".kv"));
  }
  const std::string project = dir.File("recorded.qvs");
  // An interval around the recording, so that every reading lies inside it.
  const TDateTime from = began - 20 * kOneSecond, to = began + 60 * kOneSecond;
  TCliResult r = Cli({"project", "new", project, "--from-folder", dir.File("loggers"), "SummaryPlotWhat=temperature",
                      "RefTSource=log", "SummaryEntireLoggerRecord=no", "SummaryStartDate=" + DateText(from),
                      "SummaryStartTime=" + TimeOfDayText(from), "SummaryEndDate=" + DateText(to),
                      "SummaryEndTime=" + TimeOfDayText(to)});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;

  r = Cli({"run", project});
  ASSERT_EQ(r.Status, kExitOK) << r.Out << r.Err;
  const auto row = ReferenceRow(r.Out);
  ASSERT_GE(row.size(), 10u) << r.Out;
  // The run reads the log's lines from the last one before its start - 1 minute up to the last one
  // before its end + 1 minute: here every reading, the log's last line included.
  const std::vector<double> used(readings.begin(), readings.end());
  // Reference, Log, Samples, From (2 words), To (2), Min, Max, Range, Below, Above, Mean, ...
  const auto [low, high] = std::minmax_element(used.begin(), used.end());
  const double mean = std::accumulate(used.begin(), used.end(), 0.0) / static_cast<double>(used.size());
  EXPECT_EQ(row[2], std::to_string(used.size())) << r.Out;
  EXPECT_NEAR(std::stod(row[7]), *low, 0.0005) << r.Out;
  EXPECT_NEAR(std::stod(row[8]), *high, 0.0005) << r.Out;
  EXPECT_NEAR(std::stod(row[12]), mean, 0.0005) << r.Out;

  // A log in another folder (copied from the recording machine) holds no readings of this time.
  std::filesystem::create_directories(dir.File("other-log"));
  r = Cli({"run", "--sample-log", dir.File("other-log"), project});
  EXPECT_EQ(r.Status, 3);
  EXPECT_THAT(r.Out + r.Err, HasSubstr("No reference samples for test interval found in log"));
  r = Cli({"run", "--sample-log", dir.File("no-such-folder"), project});
  EXPECT_EQ(r.Status, kExitUsage);
  EXPECT_THAT(r.Err, HasSubstr("--sample-log: there is no folder"));
}

TEST(ReferenceRecord, ASimulatedInstrumentIsRecordedAndBadOptionsAreRefused) {
  qvs::test::TBlockingWatchdog watchdog(30);
  qvs::test::TTempFolder dir;
  const std::string logs = dir.File("logs");
  TCliResult r =
      Cli({"reference", "record", "--simulate", "--start-value", "30", "--log-folder", logs, "--for", "2500ms"});
  EXPECT_EQ(r.Status, kExitUsage);
  EXPECT_THAT(r.Err, HasSubstr("--for expects a duration such as 30s"));

  r = Cli({"reference", "record", "--simulate", "--start-value", "30", "--log-folder", logs, "--for", "3s"});
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_THAT(r.Out, HasSubstr("Reference found: Simulated Reference"));
  const auto readings = RecordedReadings(logs);
  ASSERT_GE(readings.size(), 1u) << r.Out;
  for (std::size_t i = 0; i < readings.size(); ++i) EXPECT_NEAR(readings[i], 30, 0.05 * static_cast<double>(i + 1));

  const struct {
    std::vector<std::string> Args;
    std::string Message;
  } refused[] = {
      {{"reference", "record", "--port", "999", "--log-folder", logs}, "--port 999: the machine has"},
      {{"reference", "simulate", "--unit", "R"}, "--unit is C, F or K, not 'R'"},
      {{"reference", "simulate", "--silence", "10"}, "--silence expects LINES:DURATION"},
      {{"reference", "simulate", "--interval", "0s"}, "--interval expects a duration"},
      {{"reference"}, "which command?"},
  };
  for (const auto& c : refused) {
    r = Cli(c.Args);
    EXPECT_EQ(r.Status, kExitUsage) << testing::PrintToString(c.Args);
    EXPECT_THAT(r.Err, HasSubstr(c.Message)) << testing::PrintToString(c.Args);
  }
}

// The simulated instrument: its terminal reached through --link sends "t:" lines at the interval
// from the start value, the command stops when --for is up and takes its link away.
TEST(ReferenceRecord, TheSimulatedInstrumentPlaysOnItsLinkUntilItsTimeIsUp) {
  qvs::test::TBlockingWatchdog watchdog(30);
  qvs::test::TTempFolder dir;
  const std::string link = dir.File("thermometer");
  TCliResult r;
  std::thread simulator(
      [&] { r = Cli({"reference", "simulate", "--link", link, "--start", "21.5", "--interval", "0.1s", "--for", "2s"}); });
  int fd = -1;
  for (int i = 0; i < 100 && fd < 0; ++i) {
    if (std::filesystem::is_symlink(link)) fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string heard;
  if (fd >= 0) {
    termios raw{};
    if (::tcgetattr(fd, &raw) == 0) {
      ::cfmakeraw(&raw);
      ::tcsetattr(fd, TCSANOW, &raw);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) continue;
      char buffer[256];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) heard.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
  }
  simulator.join();
  ASSERT_GE(fd, 0) << "the link never appeared: " << r.Err;
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_THAT(r.Out, HasSubstr("Simulated reference instrument on " + link + " (/dev/pts/"));
  EXPECT_FALSE(std::filesystem::exists(link) || std::filesystem::is_symlink(link));
  // About ten lines a second: "t:" then the reading, its unit and the time of day.
  std::istringstream lines(heard);
  std::string line;
  int readings = 0;
  while (std::getline(lines, line)) {
    const auto at = line.find("t:");
    if (at == std::string::npos) continue;
    ++readings;
    EXPECT_NEAR(std::stod(line.substr(at + 2)), 21.5, 0.01) << line;
    EXPECT_THAT(line, HasSubstr("C")) << line;
  }
  EXPECT_GE(readings, 5) << heard;
}

}  // namespace
}  // namespace qvs::cli
