/*
 * Runs the program's start-up and shutdown as one fixed sequence. Start parses the command line,
 * finds provisional folders, opens the startup log and calls Initialise. Initialise reads the
 * installation type and rebuilds the folders for it, then creates folders, trims old logs, opens
 * the event and sample logs, loads settings and toolbars, sets the access files and opens a
 * project. Stop saves settings and toolbars, writes the shutdown entry, detaches and closes the
 * logs, then may save the output pane. Output lines go through a tee console into that pane,
 * window work runs only through optional hooks, and each step catches its own exceptions and logs
 * them.
 */
#include "application/Application.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "application/FatalErrorHandler.h"
#include "core/Format.h"
#include "core/FormatDateTime.h"
#include "core/TextForms.h"
#include "core/Version.h"
#include "services/RecordedLogReference.h"
#include "services/StandardRunServices.h"

namespace qvs {

namespace fs = std::filesystem;

// Passes everything on to the front end's console and keeps the output lines in the output pane.
class TApplication::TTeeConsole : public TOperatorConsole {
 public:
  // The tee starts with the front console's LogDebugEvents value. After that, the two flags are
  // separate: Start sets only the tee's flag when the command line asks for debug output.
  TTeeConsole(TOperatorConsole& front, TDebugLogFrame& pane) : Front(front), Pane(pane) {
    LogDebugEvents = front.LogDebugEvents;
  }
  void AddOutputLine(const std::string& line) override {
    // The pane keeps its own copy of every output line, so SaveDebugLog can write the whole
    // session to a file at Stop even though the front end shows the lines too.
    Pane.AddLine(line);
    Front.AddOutputLine(line);
  }
  void ClearOutput() override {
    Pane.Clear();
    Front.ClearOutput();
  }
  // Only output lines and clearing are copied into the pane; status panels, message boxes, file
  // dialogs and message pumping go to the front end alone.
  void SetStatusPanel(int panel, const std::string& text) override { Front.SetStatusPanel(panel, text); }
  TAnswer ShowMessageBox(TMessageKind kind, const std::string& text, int helpContext) override {
    return Front.ShowMessageBox(kind, text, helpContext);
  }
  void ProcessMessages() override { Front.ProcessMessages(); }
  void ShowTab(TTabSheet tab) override { Front.ShowTab(tab); }
  void RefreshActions() override { Front.RefreshActions(); }
  void CommitEdits() override { Front.CommitEdits(); }
  std::optional<std::string> ChooseFileToSave(const TFileDialogRequest& request) override {
    return Front.ChooseFileToSave(request);
  }
  std::optional<std::string> ChooseFileToOpen(const TFileDialogRequest& request) override {
    return Front.ChooseFileToOpen(request);
  }

 private:
  TOperatorConsole& Front;
  TDebugLogFrame& Pane;
};

// Uses hyphens in the time part and invariant settings, so the text is valid in a file name on any
// locale. Because the fields run from year down to second with fixed widths, name order is time
// order, which DeleteOldLogFiles relies on.
std::string LogFileDateTime(TDateTime t) {
  return FormatDateTime("yyyy-mm-dd hh-nn-ss", t, TFormatSettings::Invariant());
}

// Type 3 puts documents under the common documents folder and settings under the common data
// folder; every other value, including 0 and unrecognised types, uses the user's documents and
// user data folder. Only ProgramFolder gets a delimiter added, so each special folder must already
// end with one.
TApplicationFolders ApplicationFolders(const TSpecialFolders& special, TInstallationType type,
                                       const std::string& programFolder) {
  TApplicationFolders f;
  f.ProgramFolder = IncludeTrailingPathDelimiter(programFolder);
  f.HelpFolder = f.ProgramFolder + "Help/";
  f.DocumentsFolder = (type == 3 ? special.CommonDocuments : special.Documents) + "Kestova/QVS/";
  f.ProjectsFolder = f.DocumentsFolder + "Projects/";
  f.ReportsFolder = f.DocumentsFolder + "Reports/";
  f.MakerLocalFolder = special.LocalAppData + "Kestova/";
  f.UserDataFolder = f.MakerLocalFolder + "QVS/";
  // The startup, installation, error, debug and event log folders sit under the user data folder
  // for every type, so the provisional type-0 folders Start uses for the startup log stay valid
  // after Initialise recomputes them.
  f.StartupLogsFolder = f.UserDataFolder + "Startup Logs/";
  f.InstallationLogsFolder = f.UserDataFolder + "Installation Logs/";
  f.ErrorLogsFolder = f.UserDataFolder + "Error Logs/";
  f.DebugLogsFolder = f.UserDataFolder + "Debug Logs/";
  f.EventLogFolder = f.UserDataFolder + "Event Log/";
  f.MakerCommonFolder = special.CommonAppData + "Kestova/";
  f.CommonDataFolder = f.MakerCommonFolder + "QVS/";
  f.SettingsFolder = type == 3 ? f.CommonDataFolder : f.UserDataFolder;
  f.TempFolder = special.Temp + "Kestova/QVS/";
  return f;
}

int DeleteOldLogFiles(const std::string& folder, const std::string& prefix, const std::string& suffix, int keep,
                      const std::string& spare, std::vector<std::string>& failed) {
  std::vector<std::string> names;
  std::error_code ec;
  // Any error ends the scan, so an unreadable or missing folder gives no names and deletes
  // nothing. The error code is shared with is_regular_file below, so a failed type check also ends
  // the loop.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The length test keeps a name from matching with its prefix and suffix overlapping; folders
    // with matching names are skipped.
    if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix) &&
        it->is_regular_file(ec))
      names.push_back(name);
  }
  // Ascending name order puts the oldest date-stamped files first.
  std::sort(names.begin(), names.end());
  int deleted = 0;
  // Worked case: 23 matching files with keep 20 gives excess 3, so the first three names other
  // than `spare` are removed; with 20 or fewer files excess is not positive and the loop never
  // runs.
  std::ptrdiff_t excess = static_cast<std::ptrdiff_t>(names.size()) - keep;
  for (std::size_t i = 0; excess > 0 && i < names.size(); ++i) {
    // The spare file is skipped without using up excess, so the next oldest file goes instead. The
    // comparison is on folder plus name, so `spare` must be given as the same full path to match.
    if (IncludeTrailingPathDelimiter(folder) + names[i] == spare) continue;
    const std::string path = IncludeTrailingPathDelimiter(folder) + names[i];
    // Counted before the removal, so a file that cannot be deleted still uses up one slot and does
    // not cause a newer file to be deleted in its place.
    --excess;
    if (fs::remove(path, ec)) {
      ++deleted;
      continue;
    }
    // A file that would not go: make it writable and try once more.
    ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
    if (fs::remove(path, ec))
      ++deleted;
    else
      failed.push_back(path);
  }
  return deleted;
}

// Members are built in declaration order, so Options is moved in before Startup and the panes read
// its clock. The startup log's error callback may fire before Ctx exists, which is why
// RecordInternalError checks Ctx.
TApplication::TApplication(TOperatorConsole& console, TApplicationOptions options)
    : Options(std::move(options)),
      Startup(Options.Clock, [this](const std::string& l, const std::string& m) { RecordInternalError(l, m); },
              TFormatSettings::Invariant()),
      Output(TDebugLogFrame::Output(Options.Clock)),
      Memory(TDebugLogFrame::MemoryErrorReport(Options.Clock)) {
  // The tee console must exist before the context, which keeps a reference to it instead of the
  // front end's console.
  Console = std::make_unique<TTeeConsole>(console, Output);
  Sys = Options.Platform ? Options.Platform : std::make_shared<TPlatform>();
  Ctx = std::make_unique<TQVSContext>(*Console, Options.FormatSettings, Options.Clock);
  // Running time counts from construction, not from Start.
  StartTime = Options.Clock();
}

TApplication::~TApplication() {
  // The logs are closed by their destructors; a program that forgot Stop keeps every line anyway.
}

void TApplication::Log(const std::string& text, TStartupLevel level) { Startup.LogStartup(text, level); }

void TApplication::RecordInternalError(const std::string& location, const std::string& message) {
  // Errors reported before the context exists are dropped.
  if (Ctx) Ctx->RecordInternalError(location, message);
}

std::string TApplication::MasterAccessFile() const { return Ctx->Settings.AccessMasterPasswordFile; }

// Created on first call and registered in the context as a raw pointer. Each call re-points
// ReferenceLog, so a call after OpenLogs attaches the sample log and a call after Stop, when
// Samples is null, detaches it.
TStandardRunServices& TApplication::RunServices() {
  if (!Services) {
    Services = std::make_unique<TStandardRunServices>();
    Ctx->Services = Services.get();
  }
  // The recorded-log reference is built once, from the sample log current at that time, and reset
  // only by Stop.
  if (Samples && !SampleReference) SampleReference = std::make_unique<TRecordedLogReference>(*Samples);
  Services->ReferenceLog = Samples ? SampleReference.get() : nullptr;
  return *Services;
}

// Before OpenLogs, after a failed open and after Stop, Events is null and the entry is dropped.
void TApplication::AddInfo(const std::string& text) {
  if (Events) Events->AddInfo(text);
}

void TApplication::AddAlert(const std::string& text) {
  if (Events) Events->AddAlert(text);
}

// The clock counts in days, like TDateTime, and the result is clamped at zero if the clock steps
// backwards.
double TApplication::RunningTime() const { return std::max(0.0, Options.Clock() - StartTime); }

// Semicolons separate cells and the first comma in each cell separates label from value. Boot
// seconds are divided by 86400 to give days, the unit LongDurationText takes, like RunningTime.
std::string TApplication::ShutdownEntryText() const {
  const TFormatSettings fs = TFormatSettings::Invariant();
  // A comma inside a duration text ("1 hour, 5 minutes") splits it into two detail cells.
  return "QVS shutdown;Time QVS running," + LongDurationText(RunningTime(), fs) + ";" + "Time Windows running," +
         LongDurationText(Sys->SecondsSinceBoot() / 86400.0, fs);
}

// --- Start ------------------------------------------------------------------------------------------

void TApplication::Start() {
  // IsStarted is set before any step runs, so a Start that failed part way is not repeated and
  // Stop still runs its shutdown.
  if (IsStarted) return;
  IsStarted = true;
  try {
    if (Options.DebugChannelSink) {
      Channel = std::make_unique<TDebugChannel>("QVS", Options.DebugChannelSink);
      Channel->Send("", "Starting QVS ...");
    }
    // The predicate lets the parser ask whether an argument names an existing regular file.
    Args = Options.ParseArguments ? ParseCommandLine(Options.Arguments,
                                                     [](const std::string& p) {
                                                       std::error_code ec;
                                                       return fs::is_regular_file(p, ec);
                                                     })
                                  : Options.CommandLine;
    // A supplied command line without text gets the arguments joined by single spaces, so the
    // startup log's "Command Line:" line is not empty.
    if (Args.Text.empty() && !Options.Arguments.empty() && !Options.ParseArguments) {
      for (const std::string& a : Options.Arguments) Args.Text += (Args.Text.empty() ? "" : " ") + a;
    }
    if (Args.Debug) Console->LogDebugEvents = true;

    // The folders that do not depend on the installation type, so the startup log has a home.
    Special = Sys->SpecialFolders();
    std::string programFolder = Options.ProgramFolder;
    if (programFolder.empty()) programFolder = ExtractFilePath(Sys->ExecutablePath());
    // Installation type 0 here only gives the log folders a home before Initialise reads the real
    // type.
    AppFolders = ApplicationFolders(Special, 0, programFolder);

    // The handler is installed before the startup log exists, so its outcome is logged afterwards.
    const bool handlerInstalled = Options.Hooks.InstallExceptionHandler
                                      ? Options.Hooks.InstallExceptionHandler()
                                      : InstallFatalErrorHandler(AppFolders.ErrorLogsFolder);
    Startup.CreateStartupLog(AppFolders.StartupLogsFolder);
    LogStartupHeader();
    Log(Options.Hooks.InstallExceptionHandler ? "Exception handler: the desktop crash reporter"
                                              : "Exception handler: " + std::string(FatalErrorHandlerName()));
    if (handlerInstalled)
      Log("Exception handler hook installed successfully");
    else
      Log("Exception handler hook installation unsuccessful", TStartupLevel::Error);
    Log("Default memory manager installed");
    Log("User: " + Sys->UserName());
    Log("Computer: " + Sys->ComputerName());
    Log("Workgroup: " + Sys->Workgroup());
    if (Options.Hooks.ShowSplash) {
      Log("Creating splash screen");
      Options.Hooks.ShowSplash();
    }
    FindHelpFile();
    Log("Calling run-time initialise");
    if (Options.Hooks.CreateMainWindow) {
      Log("Creating main form");
      Options.Hooks.CreateMainWindow();
    }
    Log("Calling application initialise");
    Initialise();
    if (Options.Hooks.CreateStartupLogDisplay) Options.Hooks.CreateStartupLogDisplay(Startup);
    Log("Application.Run");
  } catch (const std::exception& e) {
    Log(Format("Exception %s during start-up.", {e.what()}), TStartupLevel::Error);
    RecordInternalError("Start", e.what());
  }
}

void TApplication::LogStartupHeader() {
  Log("Kestova QVS started.");
  Log(Format("QVS version: %s", {QVSVersion()}));
  Log(Format("Sensor library: %s", {QVSVersion()}));
  Log("Executable: " + Sys->ExecutablePath());
  Log("Platform: " + Sys->PlatformDescription());
  // Running under a debugger is logged as an alert instead of naming the invoking front end.
  if (Sys->UnderDebugger())
    Log("Invocation from: Debugger", TStartupLevel::Alert);
  else
    Log("Invocation from: " + Options.InvokedFrom);
  Log("Time since boot: " + LongDurationText(Sys->SecondsSinceBoot() / 86400.0, TFormatSettings::Invariant()));
  Log("Command Line: " + Args.Text);
}

// Looks first in the program's Help folder, then in a folder on the desktop. The result is only
// logged, and a miss names the first path.
void TApplication::FindHelpFile() {
  std::error_code ec;
  const std::string first = AppFolders.HelpFolder + "index.html";
  const std::string second = Special.Desktop + "Kestova/index.html";
  if (fs::is_regular_file(first, ec))
    Log("Help file found: " + first);
  else if (fs::is_regular_file(second, ec))
    Log("Help file found: " + second);
  else
    Log("Help file not found: " + first, TStartupLevel::Error);
}

// The order matters. The installation type must come before the folders are rebuilt, the folders
// before creating them and trimming logs, and settings after the folders, since the settings file
// lives in SettingsFolder. Access files and the startup project follow the settings that name
// them.
void TApplication::Initialise() {
  Log("Application initialisation starting ...");
  Log("Reading command line parameters ...");
  // Unknown options and options missing a value are each logged and shown as an error box, but the
  // start-up goes on.
  for (const std::string& option : Args.UnknownOptions) {
    const std::string text = "Unknown command line option: " + option;
    Log(text, TStartupLevel::Error);
    Console->ShowError(text, kHelpUnknownCommandLineOption);
  }
  for (const std::string& option : Args.MissingValues) {
    const std::string text = "Command line option " + option + " needs a value";
    Log(text, TStartupLevel::Error);
    Console->ShowError(text, kHelpUnknownCommandLineOption);
  }

  ReadInstallationType();
  std::string programFolder = AppFolders.ProgramFolder;
  // ProgramFolder already carries its delimiter, so passing it through again leaves it unchanged.
  AppFolders = ApplicationFolders(Special, InstallType, programFolder);
  LoadMemoryReport();
  EnsureFolders();
  CleanUpOldLogs();

  Ports.clear();
  // Rebuilt from empty each time, giving 256 names from "COM1" to "COM256".
  for (int i = 1; i <= 256; ++i) Ports.push_back("COM" + std::to_string(i));

  OpenLogs();

  // The context starts with new-project values, and these stay unless OpenStartupProject loads a
  // project.
  ApplyNewProjectValues(Ctx->Options, Ctx->DataFileList, Ctx->Now());
  LoadSettingsAndToolbars();
  SetAccessFiles();
  OpenStartupProject();

  // The thread starts only when the options want it and the hook exists; a false return or an
  // exception is logged and start-up goes on.
  if (Options.EnableReferenceThread && Options.Hooks.StartReferenceThread) {
    Log("Starting reference serial thread");
    try {
      if (!Options.Hooks.StartReferenceThread()) Log("Reference serial thread not started", TStartupLevel::Error);
    } catch (const std::exception& e) {
      Log(Format("Exception %s starting reference serial thread", {e.what()}), TStartupLevel::Error);
      RecordInternalError("StartReferenceThread", e.what());
    }
  }

  // Written after OpenLogs; if the event log did not open, this entry is lost.
  AddAlert("QVS startup");

  if (Options.Hooks.RestoreMainForm) {
    Log("Restoring main form");
    Options.Hooks.RestoreMainForm();
  }
  Log("Application initialisation ends");
}

void TApplication::ReadInstallationType() {
  Log("Reading installation type ...");
  try {
    const TInstallTypeReading r = Sys->ReadInstallType();
    switch (r.Outcome) {
      case TInstallTypeReading::KeyMissing: Log("Registry key not found", TStartupLevel::Error); break;
      case TInstallTypeReading::ValueMissing:
        Log("Registry value for installation type not found", TStartupLevel::Error);
        break;
      // A failed read becomes an exception, so it reaches the catch below, which logs it and
      // records an internal error; a missing key or value is only logged.
      case TInstallTypeReading::ReadFailed: throw std::runtime_error(r.Error);
      case TInstallTypeReading::Found:
        // A found type is kept even when unrecognised. A non-zero unknown value stays, and
        // ApplicationFolders treats it like types 1 and 2.
        InstallType = r.Type;
        if (r.Type == 1)
          Log("Registry value for \"Local user, Local settings\" installation found");
        else if (r.Type == 2)
          Log("Registry value for \"All users, Local settings\" installation found");
        else if (r.Type == 3)
          Log("Registry value for \"All users, Shared settings\" installation found");
        else
          Log(Format("Registry value for installation type not recognised: \"%s\"", {r.Value}), TStartupLevel::Error);
        break;
    }
  } catch (const std::exception& e) {
    Log(Format("Exception %s reading installation type.", {e.what()}), TStartupLevel::Error);
    RecordInternalError("InitialiseKestova (reading installation type)", e.what());
  }
  // Covers a missing key or value, a failed read and a stored 0: all fall back to type 2.
  if (InstallType == 0) {
    Log("Installation type \"All users, Separate settings\" assumed", TStartupLevel::Info);
    InstallType = 2;
  }
}

void TApplication::LoadMemoryReport() {
  // The report a memory checker leaves in the current folder, named after the executable.
  std::string exe = ExtractFileName(Sys->ExecutablePath());
  // Worked case: an executable ".../prog.exe" gives "prog", so the report sought is
  // "prog_MemoryManager_EventLog.txt" in the current working folder.
  exe = ChangeFileExt(exe, "");
  const std::string path = exe + "_MemoryManager_EventLog.txt";
  std::error_code ec;
  if (!exe.empty() && fs::is_regular_file(path, ec)) {
    Log("Loading memory debug file: " + ExpandFileName(path), TStartupLevel::Info);
    std::string error;
    if (!Memory.LoadFromFile(path, error)) RecordInternalError("LoadMemoryReport", error);
    // The report is removed even if loading failed, so one report is shown at one start only.
    fs::remove(path, ec);
  } else {
    Log("No memory debug file found");
    Memory.AddLine("No memory error log found");
  }
}

void TApplication::EnsureFolders() {
  Log("Checking for application folders");
  try {
    // SettingsFolder is either CommonDataFolder or UserDataFolder, and the local maker folder is
    // created as a parent of UserDataFolder, so the settings file and local access file have
    // folders.
    const std::string folders[] = {
        AppFolders.InstallationLogsFolder, AppFolders.ErrorLogsFolder, AppFolders.DebugLogsFolder,
        AppFolders.StartupLogsFolder,      AppFolders.DocumentsFolder, AppFolders.ProjectsFolder,
        AppFolders.ReportsFolder,          AppFolders.TempFolder,      AppFolders.MakerCommonFolder,
        AppFolders.CommonDataFolder,       AppFolders.UserDataFolder,  AppFolders.EventLogFolder,
    };
    for (const std::string& folder : folders) {
      std::error_code ec;
      if (fs::is_directory(folder, ec)) {
        Log(Format("Folder %s already exists.", {folder}));
        continue;
      }
      Log(Format("Creating folder %s.", {folder}), TStartupLevel::Alert);
      // create_directories also makes missing parents. A failure is logged for that folder and the
      // loop goes on to the next.
      fs::create_directories(folder, ec);
      // This check has no error code, so it can throw; the outer catch then logs one error and
      // skips the remaining folders.
      if (ec || !fs::is_directory(folder)) {
        const std::string why = ec ? ec.message() : "not a folder";
        Log(Format("Exception %s creating folder %s", {why, folder}), TStartupLevel::Error);
        RecordInternalError(Format("ForceQVSDirectory (%s)", {folder}), why);
      }
    }
  } catch (const std::exception& e) {
    Log(Format("Exception %s creating folders.", {e.what()}), TStartupLevel::Error);
    RecordInternalError("InitialiseKestova", e.what());
  }
}

void TApplication::CleanUpOldLogs() {
  struct TKind {
    const char* Name;
    std::string Folder;
    const char* Prefix;
  };
  const TKind kinds[] = {
      {"startup", AppFolders.StartupLogsFolder, "QVS Startup Log"},
      {"installation", AppFolders.InstallationLogsFolder, "QVS Installation Log"},
      {"error", AppFolders.ErrorLogsFolder, "QVS Error Log"},
      {"debug", AppFolders.DebugLogsFolder, "QVS Debug Log"},
  };
  for (const TKind& k : kinds) {
    try {
      Log(Format("Checking for older %s log files in %s", {k.Name, k.Folder}));
      std::vector<std::string> failed;
      // The current startup log, already created by Start, is passed as the spare file, so
      // trimming never removes the log being written. Each kind keeps kLogFilesKept files.
      const int deleted = DeleteOldLogFiles(k.Folder, k.Prefix, ".txt", kLogFilesKept, Startup.FileName(), failed);
      for (const std::string& f : failed) Log("Unable to delete older log file: " + f, TStartupLevel::Error);
      // Nothing is logged when there was nothing to delete and nothing failed.
      if (deleted > 0 || !failed.empty())
        Log(Format("Older %s log files deleted = %d", {k.Name, deleted}), TStartupLevel::Info);
    } catch (const std::exception& e) {
      Log(Format("Exception %s deleting older %s log files", {e.what(), k.Name}), TStartupLevel::Error);
      RecordInternalError("DeleteOldLogFiles", e.what());
    }
  }
}

void TApplication::OpenLogs() {
  TEventLogOptions logOptions;
  logOptions.Clock = Options.Clock;
  // What a log lost or could not write concerns the operator: the output pane and the startup log.
  logOptions.OnProblem = [this](const std::string& text) {
    Log(text, TStartupLevel::Error);
    if (Options.OnLogProblem)
      Options.OnLogProblem(text);
    else
      Console->WriteError(text);
  };
  try {
    Log("Opening event log file in folder: " + AppFolders.EventLogFolder);
    // Both logs share one folder and differ by prefix. They are opened in one try, so a failure on
    // the event log leaves the sample log unopened too.
    Events = TEventLogFile::OpenEventLog(AppFolders.EventLogFolder, kEventLogPrefix, kEventLogMaxLines, false,
                                         logOptions);
    Log("Opening sample log file in folder: " + AppFolders.EventLogFolder);
    Samples = TEventLogFile::OpenEventLog(AppFolders.EventLogFolder, kSampleLogPrefix, kEventLogMaxLines, false,
                                          logOptions);
    ProjectState.EventSink = Events.get();
    if (Options.Hooks.AttachLogDisplays) Options.Hooks.AttachLogDisplays();
  } catch (const std::exception& e) {
    Log(Format("Exception %s opening the event logs", {e.what()}), TStartupLevel::Error);
    RecordInternalError("OpenEventLog", e.what());
  }
  // When services were created before the logs opened, this re-points their reference at the
  // now-open sample log.
  if (Services) RunServices();
}

void TApplication::LoadSettingsAndToolbars() {
  TSettingsFolders folders{AppFolders.DocumentsFolder, AppFolders.MakerCommonFolder};
  // Defaults depend on the document and common folders and on today's date, so they are built
  // after the installation type has fixed the folders.
  Defaults = DefaultProgramSettings(folders, DateOf(Ctx->Now()));
  SettingsFile = std::make_unique<TSettingsFile>(
      AppFolders.SettingsFile(), &Startup, [this](const std::string& l, const std::string& m) { RecordInternalError(l, m); },
      Options.Clock);
  // The project folder and file history are copied from the settings so the project state starts
  // from them.
  SettingsFile->Load(Ctx->Settings, Defaults);
  ProjectState.ProjectFolder = Ctx->Settings.CurrentProjectFolder;
  ProjectState.ProjectFileHistory = Ctx->Settings.ProjectFileHistory;
  if (Options.Hooks.ApplySettings) Options.Hooks.ApplySettings();

  const std::string ini = AppFolders.ToolbarsFile();
  try {
    std::error_code ec;
    if (fs::exists(ini, ec))
      Log("Loading toolbar settings from file: " + ini);
    else
      Log("Creating toolbar settings in file: " + ini, TStartupLevel::Info);
    TIniFile positions;
    std::string error;
    // A failed load becomes an exception, so the toolbar hook is skipped and the error is logged
    // with the file name.
    if (!positions.Load(ini, error)) throw std::runtime_error(error);
    if (Options.Hooks.LoadToolbarPositions) Options.Hooks.LoadToolbarPositions(positions);
  } catch (const std::exception& e) {
    Log(Format("Error \"%s\" loading toolbar settings from file: %s", {e.what(), ini}), TStartupLevel::Error);
    RecordInternalError("LoadToolbarPositions", e.what());
  }
}

void TApplication::SetAccessFiles() {
  std::error_code ec;
  // The master file comes from the settings and may be empty; a missing file is an alert, not an
  // error.
  const std::string master = MasterAccessFile();
  if (master.empty())
    Log("Setting master ACF file to empty string");
  else if (fs::exists(master, ec))
    Log("Setting master ACF file to " + master);
  else
    Log("Setting master ACF file to (non-existent file) " + master, TStartupLevel::Alert);
  const std::string local = LocalAccessFile();
  if (fs::exists(local, ec))
    Log("Setting local ACF file to " + local);
  else
    Log("Setting local ACF file to (non-existent file) " + local, TStartupLevel::Alert);
  if (Options.Hooks.InitialiseAccessControl) {
    try {
      // The hook is given both paths even when a file does not exist.
      Options.Hooks.InitialiseAccessControl(master, local);
    } catch (const std::exception& e) {
      Log(Format("Exception %s initialising access control", {e.what()}), TStartupLevel::Error);
      RecordInternalError("InitialiseAccessControl", e.what());
    }
  }
}

bool TApplication::OpenCommandLineProject(const std::string& file, bool showDialogs) {
  std::string path = file;
  // An extension is added only when the name has none. For example, "plant" becomes "plant" plus
  // kProjectExtension, which ExpandFileName then makes absolute.
  if (ExtractFileExt(path).empty()) path += kProjectExtension;
  path = ExpandFileName(path);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    Log("Unable to find command line project file: " + path, TStartupLevel::Error);
    if (showDialogs) Console->ShowError("Unable to find command line project file: " + path, kHelpCommandLineProjectNotFound);
    // Only the missing-file case sets LastError and resets new-project values; after a failed load
    // the context holds whatever LoadProject left.
    ProjectState.LastError = "no such file";
    ApplyNewProjectValues(Ctx->Options, Ctx->DataFileList, Ctx->Now());
    return false;
  }
  Log("Loading command line project file: " + path);
  if (!LoadProject(*Ctx, ProjectState, path)) {
    Log("Error loading command line project file: " + path, TStartupLevel::Error);
    if (showDialogs) Console->ShowError("Unable to open command line project file " + path, kHelpCommandLineProjectNotOpened);
    return false;
  }
  return true;
}

// Priority: nothing when the options say no project; otherwise the command-line file, returning
// whatever its result so the last project is not tried; otherwise the last project named in the
// settings.
void TApplication::OpenStartupProject() {
  if (!Options.OpenProject) {
    Log("Setting no project loaded defaults");
    return;
  }
  try {
    if (!Args.ProjectFile.empty()) {
      OpenCommandLineProject(Args.ProjectFile, true);
      return;
    }
    const std::string last = Ctx->Settings.CurrentProject;
    if (last.empty()) {
      Log("Setting no project loaded defaults");
      return;
    }
    Log("Opening last project file: " + last);
    std::error_code ec;
    if (!fs::exists(last, ec)) {
      Log("Unable to find last loaded project file: " + last, TStartupLevel::Error);
      Console->ShowError("Last loaded project file not found: " + last, kHelpLastProjectNotFound);
      // A missing last project shows an error box and keeps new-project values; an unreadable one
      // is only logged.
      ApplyNewProjectValues(Ctx->Options, Ctx->DataFileList, Ctx->Now());
      return;
    }
    if (!LoadProject(*Ctx, ProjectState, last))
      Log("Unable to open last loaded project file: " + last, TStartupLevel::Error);
  } catch (const std::exception& e) {
    Log(Format("Exception %s opening the project", {e.what()}), TStartupLevel::Error);
    RecordInternalError("OpenProject", e.what());
    ApplyNewProjectValues(Ctx->Options, Ctx->DataFileList, Ctx->Now());
  }
}

// --- Stop -------------------------------------------------------------------------------------------

void TApplication::Stop() {
  // Runs only after Start and only once.
  if (!IsStarted || IsStopped) return;
  IsStopped = true;
  try {
    Log("Application exit");
    // Settings are saved first, while the project state still names the open project.
    SaveSettingsAndToolbars();
    if (Options.Hooks.StopReferenceThread) {
      try {
        Options.Hooks.StopReferenceThread();
      } catch (const std::exception& e) {
        RecordInternalError("StopReferenceThread", e.what());
      }
    }
    // The shutdown entry goes in after the reference thread has stopped and while the event log is
    // still open.
    AddAlert(ShutdownEntryText());
    if (Options.Hooks.ProcessMessages) {
      // Gives the window system 100 turns of about a millisecond each to handle pending messages
      // before the logs close.
      for (int i = 0; i < 100; ++i) {
        Options.Hooks.ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    // Sinks and the reference are detached before the logs close and are destroyed, so nothing
    // writes to a closed log. The reference is reset before the sample log it was built on.
    ProjectState.EventSink = nullptr;
    if (Services) Services->ReferenceLog = nullptr;
    SampleReference.reset();
    if (Events) Events->CloseEventLog();
    if (Samples) Samples->CloseEventLog();
    Events.reset();
    Samples.reset();
    if (Options.Hooks.CloseAccessControl) Options.Hooks.CloseAccessControl();
    // The debug log is saved last, so it holds the output lines of the whole shutdown.
    if (Args.SaveDebug) SaveDebugLog();
  } catch (const std::exception& e) {
    Log(Format("Exception %s during shutdown", {e.what()}), TStartupLevel::Error);
    RecordInternalError("Shutdown", e.what());
  }
}

void TApplication::SaveSettingsAndToolbars() {
  // The hook first moves window values back into the settings before they are copied and saved.
  if (Options.Hooks.CollectSettings) Options.Hooks.CollectSettings();
  TProgramSettings& s = Ctx->Settings;
  // "New Project" is not on disk: the next start opens no project.
  // A command of qvs-cli that reads a project does not make it the program's current project.
  if (Options.OpenProject) {
    // A new project that was never saved is stored as no project, so the next start opens none.
    s.CurrentProject = ProjectState.HasProject() && !ProjectState.IsNewProject() ? ProjectState.CurrentProject : "";
    // An empty project folder does not overwrite the stored one.
    if (!ProjectState.ProjectFolder.empty()) s.CurrentProjectFolder = ProjectState.ProjectFolder;
    s.ProjectFileHistory = ProjectState.ProjectFileHistory;
  }
  // SavedSettings stays false when the save is turned off or no settings file was created.
  if (SaveSettingsAtShutdown && SettingsFile) SavedSettings = SettingsFile->Save(s);

  const std::string ini = AppFolders.ToolbarsFile();
  try {
    Log("Saving toolbar settings in file: " + ini);
    TIniFile positions;
    std::string error;
    positions.Load(ini, error);  // keeps the sections of toolbars this program does not have
    if (Options.Hooks.SaveToolbarPositions) Options.Hooks.SaveToolbarPositions(positions);
    // A failed save becomes an exception, so it is logged with the file name and recorded as an
    // internal error.
    if (!positions.Save(ini, error)) throw std::runtime_error(error);
  } catch (const std::exception& e) {
    Log(Format("Error \"%s\" saving toolbar settings in file: %s", {e.what(), ini}), TStartupLevel::Error);
    RecordInternalError("SaveToolbarPositions", e.what());
  }
}

void TApplication::SaveDebugLog() {
  // The "QVS Debug Log " prefix and the ".txt" suffix match what CleanUpOldLogs looks for, so
  // these files are trimmed to kLogFilesKept at later starts.
  const std::string path = AppFolders.DebugLogsFolder + "QVS Debug Log " + LogFileDateTime(Ctx->Now()) + ".txt";
  std::string error;
  std::error_code ec;
  // The folder is recreated in case it was removed while the program ran; an error here shows up
  // as the save's failure.
  fs::create_directories(AppFolders.DebugLogsFolder, ec);
  if (Output.SaveToFile(path, error))
    Log("Debug log saved to file: " + path);
  else {
    Log(error, TStartupLevel::Error);
    RecordInternalError("SaveDebugLog", error);
  }
}

}  // namespace qvs
