#pragma once
// The workstation as the commands of qvs-cli that use it see it: each such command starts the
// application object (folders, startup log, event log and reference sample log, settings) before
// its work and stops it afterwards, as the desktop program does.

#include <memory>
#include <string>
#include <vector>

#include "application/Application.h"

namespace CLI {
class App;
}

namespace qvs::cli {

struct TCommandIO;

// The options every workstation command takes.
struct TWorkstationOptions {
  bool SaveDebug = false;  // --save-debug: keep the command's output lines in a debug log
};

void AddWorkstationOptions(CLI::App& command, TWorkstationOptions& options);

// Where the workstation lives, for the commands' help texts.
extern const char* const kWorkstationHelp;

// The application started for one command and stopped when this goes (also when the command
// throws).
class TWorkstation {
 public:
  TWorkstation(TOperatorConsole& console, const TCommandIO& io, const TWorkstationOptions& options, bool debug = false,
               TFormatSettings formatSettings = TFormatSettings::Invariant());
  ~TWorkstation();
  TWorkstation(const TWorkstation&) = delete;
  TWorkstation& operator=(const TWorkstation&) = delete;

  TApplication& App() { return *Application; }

 private:
  std::unique_ptr<TApplication> Application;
};

}  // namespace qvs::cli
