/*
 * Writes a crash report file into a preset folder when the process gets a fatal signal or
 * std::terminate runs. InstallFatalErrorHandler copies the folder into a fixed buffer, chains a
 * terminate handler and puts OnFatalSignal on SIGSEGV, SIGBUS, SIGFPE and SIGILL wherever the
 * default disposition is still in place. Both paths go through WriteReport, which opens a
 * time-stamped file and writes the cause and a backtrace with plain descriptor calls. The process
 * then ends either by re-raising the signal or by the previous terminate handler followed by
 * abort.
 */
#include "application/FatalErrorHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <ctime>
#include <exception>
#include <typeinfo>

namespace qvs {
namespace {

// A signal handler may not allocate, so the folder is kept in a fixed buffer set once at start-up.
char gFolder[4096];
// The terminate handler in place before installation, called after the report is written.
std::terminate_handler gPreviousTerminate = nullptr;

void WriteText(int fd, const char* text) {
  if (fd >= 0 && text) {
    const ssize_t ignored = ::write(fd, text, std::strlen(text));
    (void)ignored;
  }
}

// Returns -1 when no folder is set. The file name is appended directly, so the folder must end in
// a separator. O_APPEND makes two reports in the same second share one file.
int OpenErrorLog() {
  if (!gFolder[0]) return -1;
  char path[4200];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &tm);
  std::snprintf(path, sizeof path, "%sQVS Error Log %s.txt", gFolder, stamp);
  return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// Every write accepts fd -1 through WriteText, so a failed open still ends quietly after computing
// the backtrace. backtrace_symbols_fd writes the symbols straight to the descriptor.
void WriteReport(const char* what, const char* detail) {
  const int fd = OpenErrorLog();
  WriteText(fd, "QVS ended because of a fatal error.\n");
  WriteText(fd, what);
  if (detail && *detail) {
    WriteText(fd, ": ");
    WriteText(fd, detail);
  }
  WriteText(fd, "\n\nBacktrace:\n");
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  if (fd >= 0) ::backtrace_symbols_fd(frames, n, fd);
  if (fd >= 0) ::close(fd);
}

// Restoring the default action and raising again lets the process end with the original signal and
// its usual exit status.
extern "C" void OnFatalSignal(int sig) {
  WriteReport("Fatal signal", strsignal(sig));
  std::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OnTerminate() {
  const char* detail = "";
  std::string message;
  // The exception is rethrown only to learn its type. Without a current exception, as when
  // terminate is called directly, detail stays "" and WriteReport omits ": ".
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      message = std::string(typeid(ex).name()) + ": " + ex.what();
    } catch (...) {
      message = "an exception of an unknown type";
    }
    detail = message.c_str();
  }
  WriteReport("Uncaught exception", detail);
  if (gPreviousTerminate) gPreviousTerminate();
  // Reached when there was no previous handler or it returned.
  std::abort();
}

}  // namespace

const char* FatalErrorHandlerName() { return "QVS fatal error handler"; }

bool InstallFatalErrorHandler(const std::string& errorLogsFolder) {
  // A folder too long for the buffer, counting its terminating null, installs nothing and returns
  // false.
  if (errorLogsFolder.size() + 1 >= sizeof gFolder) return false;
  std::memcpy(gFolder, errorLogsFolder.c_str(), errorLogsFolder.size() + 1);
  static bool installed = false;
  // A later call only replaces the folder; the handlers are installed once.
  if (installed) return true;
  installed = true;
  gPreviousTerminate = std::set_terminate(OnTerminate);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0) continue;
    // Only the default disposition is replaced, so ignored or custom handlers are kept.
    if (current.sa_handler != SIG_DFL) continue;  // someone else handles it already
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default on entry, so a second fault inside the handler ends the
    // process.
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
  return true;
}

}  // namespace qvs
