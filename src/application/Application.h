#pragma once
// The application object: the program's start-up and shutdown as one sequence that both front ends
// run. It owns the context (options, data files, run results, settings), the project state, the
// startup log, the event log, the reference sample log and the output pane, and it finds the
// workstation's folders. What needs a window (splash screen, main window, toolbars, the live
// reference thread, access control's user list) is a hook the desktop program fills; qvs-cli leaves
// most of them empty.
//
//   TApplication app(console, options);
//   app.Start();          // folders, startup log, logs, settings, project, "QVS startup"
//   ... the program's work, with app.Context() ...
//   app.Stop();           // settings, "QVS shutdown;...", logs closed, SAVEDEBUG
//
// Start and Stop never throw: every step catches its own failures, writes an error line to the
// startup log and, where the step has a location name, records an internal error.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application/CommandLine.h"
#include "core/DateTime.h"
#include "core/DebugChannel.h"
#include "core/DebugLog.h"
#include "core/FormatSettings.h"
#include "core/OperatorConsole.h"
#include "core/QVSContext.h"
#include "core/StartupLog.h"
#include "platform/Platform.h"
#include "project/EventLog.h"
#include "project/IniFile.h"
#include "project/Project.h"
#include "project/Settings.h"

namespace qvs {

class TRecordedLogReference;
class TStandardRunServices;

// Help contexts of the start-up's boxes.
inline constexpr int kHelpLastProjectNotFound = 1321;
inline constexpr int kHelpCommandLineProjectNotOpened = 1343;
inline constexpr int kHelpUnknownCommandLineOption = 1348;
inline constexpr int kHelpCommandLineProjectNotFound = 1349;

// Old logs of each kind kept at start-up.
inline constexpr int kLogFilesKept = 20;

// Installation types: 1 "Local user, Local settings", 2 "All users, Local settings", 3 "All users,
// Shared settings" (0 not determined).
using TInstallationType = int;

// The workstation's folders, each with its trailing "/".
struct TApplicationFolders {
  std::string ProgramFolder, HelpFolder;
  std::string DocumentsFolder, ProjectsFolder, ReportsFolder;
  std::string UserDataFolder, StartupLogsFolder, InstallationLogsFolder, ErrorLogsFolder, DebugLogsFolder;
  std::string EventLogFolder;
  std::string MakerCommonFolder;  // the common application data folder + "Kestova/"
  std::string CommonDataFolder, SettingsFolder, TempFolder;
  std::string MakerLocalFolder;  // the local application data folder + "Kestova/"

  std::string SettingsFile() const { return SettingsFolder + "QVS.CFG"; }
  std::string ToolbarsFile() const { return SettingsFolder + "QVS.INI"; }
  std::string LocalAccessFile() const { return MakerLocalFolder + "Local.acf"; }
  std::string DefaultMasterAccessFile() const { return MakerCommonFolder + "Master.acf"; }
};

// The folders of an installation type on a platform's special folders (type 0 counts as 2).
TApplicationFolders ApplicationFolders(const TSpecialFolders& special, TInstallationType type,
                                       const std::string& programFolder);

// What the window parts of the program do at the points of the sequence; every hook is optional.
struct TApplicationHooks {
  // The splash screen (shown without waiting).
  std::function<void()> ShowSplash;
  // Creating the main window; the output pane and the logs exist by then.
  std::function<void()> CreateMainWindow;
  // The crash reporter: installs its hook and returns whether it did. Without it the program's own
  // handler of fatal errors is installed.
  std::function<bool()> InstallExceptionHandler;
  // The event log and the sample log are open: attach their displays.
  std::function<void()> AttachLogDisplays;
  // Access control: the master and local access files are set; read the users, log in with the
  // command line's name and password when both were given.
  std::function<void(const std::string& masterFile, const std::string& localFile)> InitialiseAccessControl;
  // At shutdown, after the logs are closed: bring the local copy of the master access file up to date.
  std::function<void()> CloseAccessControl;
  // Settings were loaded: put them into the window's controls. Before the save: take them back.
  std::function<void()> ApplySettings;
  std::function<void()> CollectSettings;
  // Toolbar positions from and into "QVS.INI".
  std::function<void(const TIniFile&)> LoadToolbarPositions;
  std::function<void(TIniFile&)> SaveToolbarPositions;
  // The live reference thread: start (returns whether it started) and stop (returns when it ended).
  std::function<bool()> StartReferenceThread;
  std::function<void()> StopReferenceThread;
  // Restore the main window's placement from the settings.
  std::function<void()> RestoreMainForm;
  // Let the window system handle pending messages (shutdown gives it 100 turns).
  std::function<void()> ProcessMessages;
  // The startup log display after the initialisation.
  std::function<void(TStartupLog&)> CreateStartupLogDisplay;
};

struct TApplicationOptions {
  // The arguments after the program's own name.
  std::vector<std::string> Arguments;
  // The front end's command line, when it does not parse the "/" options itself (qvs-cli).
  bool ParseArguments = true;
  TCommandLine CommandLine;  // used when ParseArguments is false
  // Whether the start-up opens the command-line or the last project (qvs-cli commands handle their
  // project themselves).
  bool OpenProject = true;
  // Where this start was invoked from, for the startup log ("Desktop", "Command line").
  std::string InvokedFrom = "Command line";
  // The live reference thread is wanted ("Enable Reference Thread").
  bool EnableReferenceThread = false;
  TFormatSettings FormatSettings = TFormatSettings::Invariant();
  TClock Clock = NowLocal;
  // The operating system; the real one when null.
  std::shared_ptr<const TPlatform> Platform;
  // The folder of the executable ("" takes the running program's).
  std::string ProgramFolder;
  // Where the problems of the event logs go (lines lost or cut, files that cannot be written);
  // without it they are error lines of the operator console. Always in the startup log too.
  std::function<void(const std::string&)> OnLogProblem;
  // Where the developer's debug channel goes; nowhere when empty.
  TDebugChannel::TSink DebugChannelSink;
  TApplicationHooks Hooks;
};

class TApplication {
 public:
  // The operator console is the front end's; the application passes output lines on to it and
  // keeps them in its output pane (for SAVEDEBUG).
  TApplication(TOperatorConsole& console, TApplicationOptions options);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The process start and the application initialisation. Never throws: every step catches its
  // own failures, writes an error line to the startup log and, where the step has a location name,
  // records an internal error; the program goes on.
  void Start();
  // The shutdown sequence; does nothing when not started or already stopped.
  void Stop();

  TQVSContext& Context() { return *Ctx; }
  TProgramSettings& Settings() { return Ctx->Settings; }
  TProjectState& Project() { return ProjectState; }
  TStartupLog& StartupLog() { return Startup; }
  // The logs; null until Start opened them and after Stop closed them.
  TEventLogFile* EventLog() { return Events.get(); }
  TEventLogFile* SampleLog() { return Samples.get(); }
  TDebugLogFrame& OutputPane() { return Output; }
  TDebugLogFrame& MemoryPane() { return Memory; }
  const TApplicationFolders& Folders() const { return AppFolders; }
  const TCommandLine& CommandLine() const { return Args; }
  TInstallationType InstallationType() const { return InstallType; }
  const TPlatform& Platform() const { return *Sys; }
  // The master access file the settings name ("" when none) and the local one.
  std::string MasterAccessFile() const;
  std::string LocalAccessFile() const { return AppFolders.LocalAccessFile(); }
  // The serial port list of the live reference ("COM1" to "COM256").
  const std::vector<std::string>& PortList() const { return Ports; }
  bool Started() const { return IsStarted; }
  // The new project wizard runs at the main window's first activation unless the settings or the
  // command line ("/NOWIZARD") say otherwise.
  bool ShowWizardAtFirstActivation() const { return !Ctx->Settings.DontShowWizardonStartup && !Args.NoWizard; }

  // The run services wired to this workstation: the loading front, the references with the
  // reference sample log as the recorded-log source. Lives as long as the application.
  TStandardRunServices& RunServices();

  // Opens a project file named on a command line with the start-up's messages ("Loading command
  // line project file: %s", ...); a name without extension gets ".qvs" and is made absolute. With
  // showDialogs the failures are also shown as error boxes. Returns whether it loaded.
  bool OpenCommandLineProject(const std::string& file, bool showDialogs);

  // Event log entries, when the event log is open.
  void AddInfo(const std::string& text);
  void AddAlert(const std::string& text);

  // Running time of the program so far, in days.
  double RunningTime() const;
  // The shutdown entry's text.
  std::string ShutdownEntryText() const;

  // Whether Stop saves the settings (a command that refused a change may leave the file alone).
  bool SaveSettingsAtShutdown = true;
  // Whether the shutdown's save succeeded, and why not.
  bool SettingsSaved() const { return SavedSettings; }
  std::string SettingsSaveError() const { return SettingsFile ? SettingsFile->LastError() : "not started"; }

 private:
  class TTeeConsole;

  void Log(const std::string& text, TStartupLevel level = TStartupLevel::Plain);
  void RecordInternalError(const std::string& location, const std::string& message);
  void LogStartupHeader();
  void FindHelpFile();
  void Initialise();
  void ReadInstallationType();
  void LoadMemoryReport();
  void EnsureFolders();
  void CleanUpOldLogs();
  void OpenLogs();
  void LoadSettingsAndToolbars();
  void SetAccessFiles();
  void OpenStartupProject();
  void SaveSettingsAndToolbars();
  void SaveDebugLog();

  std::unique_ptr<TTeeConsole> Console;
  TApplicationOptions Options;
  std::shared_ptr<const TPlatform> Sys;
  std::unique_ptr<TQVSContext> Ctx;
  TProjectState ProjectState;
  TStartupLog Startup;
  TDebugLogFrame Output, Memory;
  std::unique_ptr<TDebugChannel> Channel;
  TCommandLine Args;
  TInstallationType InstallType = 0;
  TSpecialFolders Special;
  TApplicationFolders AppFolders;
  std::unique_ptr<TSettingsFile> SettingsFile;
  TProgramSettings Defaults;
  std::vector<std::string> Ports;
  std::unique_ptr<TEventLogFile> Events, Samples;
  std::unique_ptr<TRecordedLogReference> SampleReference;
  std::unique_ptr<TStandardRunServices> Services;
  TDateTime StartTime = 0;
  bool IsStarted = false, IsStopped = false;
  bool SavedSettings = false;
};

// "yyyy-mm-dd hh-nn-ss" of a date-time, as the log file names carry it.
std::string LogFileDateTime(TDateTime t);

// Deletes the oldest files of the folder matching prefix*suffix (by name order) until `keep`
// remain, never the file `spare`. Returns the number deleted; files that could not be deleted are
// added to `failed`.
int DeleteOldLogFiles(const std::string& folder, const std::string& prefix, const std::string& suffix, int keep,
                      const std::string& spare, std::vector<std::string>& failed);

}  // namespace qvs
