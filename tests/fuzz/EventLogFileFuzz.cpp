// Event log files from anywhere (damaged, truncated, compressed or not): opening the log, reading
// every line, searching by time and adding a line never crash, and the line count matches what
// the files hold.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "project/EventLog.h"

namespace {

// One folder for the whole run, emptied before each input.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string base = std::filesystem::temp_directory_path().string() + "/qvs-eventlog-fuzz-XXXXXX";
    if (!mkdtemp(base.data())) std::abort();
    return base + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvs;
  const std::string& folder = Folder();
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove(e.path(), ec);
  {
    std::ofstream out(folder + "QVS Events 261102083000.log", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TEventLogOptions options;
  options.Clock = [] { return 46328.5; };
  options.OnProblem = [](const std::string&) {};
  auto log = TEventLogFile::OpenEventLog(folder, kEventLogPrefix, 50, false, options);
  const int count = log->LineCount();
  if (count < 0) std::abort();
  for (int n = 1; n <= count; ++n) {
    const std::string line = log->GetLine(n);
    (void)TEventLogFile::LineTime(line);
    (void)TEventLogFile::LineKind(line);
    (void)TEventLogFile::LineText(line);
  }
  const int found = log->FindLineByTime(46328.0);
  if (count > 0 && (found < 1 || found > count)) std::abort();
  log->AddEntry('I', "after the fuzzed file");
  // A full current file is finished first and the new one announces itself.
  const int added = log->LineCount() - count;
  if (added != 1 && added != 2) std::abort();
  if (added == 2 && TEventLogFile::LineText(log->GetLine(count + 1)) != "Event file created") std::abort();
  if (TEventLogFile::LineText(log->GetLine(log->LineCount())) != "after the fuzzed file") std::abort();
  log->CloseEventLog();
  return 0;
}
