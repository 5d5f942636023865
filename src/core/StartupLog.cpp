/*
 * Keeps one startup log text file per start, appends time-stamped, level-marked lines to it and
 * mirrors each line to an optional display frame. CreateStartupLog must run first, because it sets
 * the Folder and Path that every later call needs. Until then, LogStartup does nothing. No failure
 * escapes: each one goes to the injected error recorder through Record.
 */
#include "core/StartupLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/Format.h"
#include "core/FormatDateTime.h"

namespace qvs {

// Every mark is six characters wide, so the texts line up; Plain gets six spaces.
const char* StartupLevelMark(TStartupLevel level) {
  switch (level) {
    case TStartupLevel::Info: return "INFO  ";
    case TStartupLevel::Alert: return "ALERT ";
    case TStartupLevel::Error: return "ERROR ";
    case TStartupLevel::Plain: break;
  }
  return "      ";
}

TStartupLog::TStartupLog(TClock clock, TInternalErrorRecorder recordError, TFormatSettings formatSettings)
    : Clock(std::move(clock)), RecordError(std::move(recordError)), Settings(std::move(formatSettings)) {}

// Anything the recorder throws is swallowed, so reporting a failure from a catch handler cannot
// raise a new one.
void TStartupLog::Record(const std::string& location, const std::string& message) {
  try {
    if (RecordError) RecordError(location, message);
  } catch (...) {
  }
}

bool TStartupLog::CreateFile(const std::string& folder) {
  std::string name;
  try {
    Folder = folder;
    // The appended slash lets the folder be joined to the file name; an empty folder stays empty,
    // which gives a name relative to the working directory.
    if (!Folder.empty() && Folder.back() != '/') Folder += '/';
    std::error_code ec;
    // The error code is ignored here; a folder that could not be made shows up as a failed open
    // below.
    std::filesystem::create_directories(Folder, ec);
    // A second start within the same second gets a file of its own ("..._2.txt") rather than
    // emptying the first one's.
    const std::string stem = Folder + "QVS Startup Log " + FormatDateTime("yyyy-mm-dd hh-nn-ss", Clock(), Settings);
    for (int n = 1; n < 1000; ++n) {
      name = stem + (n == 1 ? std::string() : "_" + std::to_string(n)) + ".txt";
      // O_EXCL fails with EEXIST on a taken name, so the loop moves on to "_2", "_3" and so on;
      // any other errno ends the search.
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        ::close(fd);
        Path = name;
        return true;
      }
      if (errno != EEXIST) throw std::runtime_error(std::strerror(errno));
    }
    throw std::runtime_error("too many startup logs in one second");
  } catch (const std::exception& e) {
    Record("CreateStartupLog (" + name + ")", e.what());
    return false;
  }
}

bool TStartupLog::CreateStartupLog(const std::string& folder) {
  if (!CreateFile(folder)) return false;
  LogStartup(Format("Startup log file %s created", {Path}));
  return true;
}

void TStartupLog::LogStartup(const std::string& text, TStartupLevel level) {
  try {
    if (Path.empty()) return;
    const std::string marked = std::string(StartupLevelMark(level)) + text;
    if (!std::filesystem::exists(Path)) {
      // The file has disappeared: start a new one, which announces itself first.
      if (!CreateFile(Folder)) return;
      LogStartup(Format("Startup log file %s created", {Path}));
    }
    std::ofstream out(Path, std::ios::binary | std::ios::app);
    if (!out) {
      Record("OpenStartupLog", std::strerror(errno));
      return;
    }
    out << FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz  ", Clock(), Settings) << marked << "\n";
    out.close();
    // Closing flushes the stream, so a failed write may only show here.
    if (out.fail()) Record("CloseStartupLog", std::strerror(errno));
    if (Display) Display->AddLine(marked);
  } catch (const std::exception& e) {
    Record("LogStartup", e.what());
  } catch (...) {
    Record("LogStartup", "unknown failure");
  }
}

void TStartupLog::CreateStartupLogDisplay(TDebugLogFrame* display) {
  try {
    // The display is kept even without a file, so later lines still reach it.
    Display = display;
    if (!Display || Path.empty()) return;
    std::string error;
    if (!Display->LoadFromFile(Path, error)) Record("CreateStartupLogDisplay", error);
  } catch (const std::exception& e) {
    Record("CreateStartupLogDisplay", e.what());
  }
}

}  // namespace qvs
