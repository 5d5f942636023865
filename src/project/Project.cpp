/*
 * Reads and writes project options through a single key list: VisitProjectKeys walks it with
 * either TProjectReader, which fills the options and notes keys that were missing or did not
 * convert, or TProjectWriter, which writes each field, so both directions use the same keys. The
 * project commands (load, save, save as, new, open, close, reload) keep TProjectState's current
 * file, folder, modified flag and last error in step with ctx.Options and the data file list.
 * Commands that replace the current project run QuerySaveProject first and stop on mrCancel. Load,
 * save as, new and close call OnProjectChanged.
 */
#include "project/Project.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "core/CommaText.h"
#include "core/Format.h"
#include "core/TextForms.h"
#include "project/ProjectKeyVisit.h"

namespace qvs {
namespace {

using namespace project_keys;

// Each method takes the key, the field and the default (and a range where it has one) in the same
// order as TProjectWriter's, so VisitProjectKeys can drive either class.
class TProjectReader {
 public:
  TProjectReader(const TXMLProject& doc, const std::string& projectFilePath, TDataFileList& dataFiles,
                 std::vector<std::string>& unread, std::vector<std::string>& defaulted)
      : Doc(doc),
        ProjectFilePath(projectFilePath),
        Folder(ExtractFilePath(projectFilePath)),
        DataFileList(dataFiles),
        Unread(unread),
        Defaulted(defaulted) {}

  void Text(const std::string& key, std::string& field, std::string_view def) {
    NoteMissing(key);
    field = Doc.ReadString(key, def);
  }
  void Path(const std::string& key, std::string& field) {
    NoteMissing(key);
    field = Doc.ReadPath(key, Folder);
  }
  void Lines(const std::string& key, std::vector<std::string>& field, const char* defaultLine) {
    NoteMissing(key);
    // A missing key gives one line, the default line; a present key is split as comma text.
    field = Doc.HasKey(key) ? FromCommaText(Doc.ReadString(key, "")) : std::vector<std::string>{defaultLine};
  }
  void DateTime(const std::string& key, TDateTime& field, TDateTime def) {
    NoteMissing(key);
    field = Doc.ReadDateTime(key, def);
    // A present key whose text is not a date-time is reported with its default in long form.
    if (!IsDateTime(key)) NoteUnread(key, LongDateTimeOrNever(def, TFormatSettings::Invariant()));
  }
  void WholeDay(const std::string& key, TDateTime& field, TDateTime def) {
    DateTime(key, field, def);
    // The field keeps only what DateOf gives of the value read, or of the default.
    field = DateOf(field);
  }
  void TimeOfDay(const std::string& key, TDateTime& field, TDateTime def) {
    DateTime(key, field, def);
    field = TimeOf(field);
  }
  void Integer(const std::string& key, int& field, int def, int low, int high) {
    NoteMissing(key);
    field = Doc.ReadByte(key, def, high, low);
    // Only text that is not an integer is reported; the range is passed on to ReadByte.
    if (Doc.HasKey(key) && !XMLTextToInteger(Doc.ReadString(key, ""))) NoteUnread(key, std::to_string(def));
  }
  template <class T>
  void Small(const std::string& key, T& field, int def, int low, int high) {
    int value = 0;
    // Reads through Integer so that the range and the reporting apply, then narrows to the field's
    // type.
    Integer(key, value, def, low, high);
    field = static_cast<T>(value);
  }
  void Flag(const std::string& key, bool& field, bool def) {
    NoteMissing(key);
    field = Doc.ReadBool(key, def);
    // The text must read as an integer to be accepted without a report.
    if (Doc.HasKey(key) && !XMLTextToInteger(Doc.ReadString(key, ""))) NoteUnread(key, def ? "1" : "0");
  }
  void Real(const std::string& key, double& field, double def, double low, double high) {
    NoteMissing(key);
    const double value = Doc.ReadFloat(key, def);
    // A readable value outside the range is clamped without a report, e.g. 150 with a range 0 to
    // 100 becomes 100.
    field = value < low ? low : value > high ? high : value;
    // The default is shown with two decimals, e.g. 0.5 as "0.50".
    if (Doc.HasKey(key) && !XMLTextToFloat(Doc.ReadString(key, ""))) NoteUnread(key, Format("%1.2f", {def}));
  }
  void PaperSize(const std::string& key, std::string& field, const char* def) {
    const std::string stored = Trim(Doc.ReadString(key, def));
    field = def;
    bool known = false;
    // A match, ignoring case, stores the list's own spelling; no match keeps the default.
    for (const char* size : kPaperSizes)
      if (SameText(stored, size)) field = size, known = true;
    // A missing key is only noted as defaulted; an unknown size is also reported as unread.
    if (!Doc.HasKey(key)) NoteMissing(key);
    else if (!known) NoteUnread(key, def);
  }
  // The data file list is parsed relative to the project file, with no missing or unread note.
  void DataFiles(const std::string& key) { DataFileList.FromProjectText(Doc.ReadString(key, ""), ProjectFilePath); }

 private:
  // A date-time key is missing, or its text is a date-time of the years the store reads.
  bool IsDateTime(const std::string& key) const {
    // A NaN default shows that a present key's text did not convert, since a readable date-time is
    // never NaN.
    return !Doc.HasKey(key) || !std::isnan(Doc.ReadDateTime(key, std::numeric_limits<double>::quiet_NaN()));
  }
  // A key the file lacks: its default is used.
  void NoteMissing(const std::string& key) {
    if (!Doc.HasKey(key)) Defaulted.push_back(key);
  }
  // A value that was there and did not convert: its default is used, and the run says so.
  void NoteUnread(const std::string& key, const std::string& defaultText) {
    Defaulted.push_back(key);
    // The stored text is cut to 80 characters for the report.
    Unread.push_back(Format("Project value %s \"%s\" could not be read; the default %s was used",
                            {key, ShownText(Doc.ReadString(key, ""), 80), defaultText}));
  }

  const TXMLProject& Doc;
  const std::string& ProjectFilePath;
  const std::string Folder;
  TDataFileList& DataFileList;
  std::vector<std::string>& Unread;
  std::vector<std::string>& Defaulted;
};

// Ignores the defaults and ranges the visitor passes; only the field values are written.
class TProjectWriter {
 public:
  TProjectWriter(TXMLProject& doc, const std::string& projectFilePath, const TDataFileList& dataFiles)
      : Doc(doc), ProjectFilePath(projectFilePath), Folder(ExtractFilePath(projectFilePath)), DataFileList(dataFiles) {}

  void Text(const std::string& key, const std::string& field, std::string_view) { Doc.WriteString(key, field); }
  void Path(const std::string& key, const std::string& field) { Doc.WritePath(key, field, Folder); }
  void Lines(const std::string& key, const std::vector<std::string>& field, const char*) {
    Doc.WriteString(key, ToCommaText(field));
  }
  void DateTime(const std::string& key, TDateTime field, TDateTime) { Doc.WriteDateTime(key, field); }
  // Only the date part, or below only the time part, is written, the same parts the reader keeps.
  void WholeDay(const std::string& key, TDateTime field, TDateTime) { Doc.WriteDateTime(key, DateOf(field)); }
  void TimeOfDay(const std::string& key, TDateTime field, TDateTime) { Doc.WriteDateTime(key, TimeOf(field)); }
  void Integer(const std::string& key, int field, int, int, int) { Doc.WriteInteger(key, field); }
  template <class T>
  void Small(const std::string& key, T field, int, int, int) {
    Doc.WriteInteger(key, static_cast<int>(field));
  }
  void Flag(const std::string& key, bool field, bool) { Doc.WriteBool(key, field); }
  void Real(const std::string& key, double field, double, double, double) { Doc.WriteFloat(key, field); }
  void PaperSize(const std::string& key, const std::string& field, const char*) { Doc.WriteString(key, field); }
  void DataFiles(const std::string& key) { Doc.WriteString(key, DataFileList.ToProjectText(ProjectFilePath)); }

 private:
  TXMLProject& Doc;
  const std::string& ProjectFilePath;
  const std::string Folder;
  const TDataFileList& DataFileList;
};

// A project file's root element is "QVSProject"; any other XML file is not a project.
bool IsProjectDocument(const TXMLProject& doc, const std::string& path, std::string& error) {
  // The caller's error text is set only when the root differs.
  const std::string root = doc.DocumentRootName();
  if (root == kProjectRootName) return true;
  error = Format("%s is not a QVS project file (its root element is \"%s\", not \"%s\")",
                 {path, ShownText(root, 80), kProjectRootName});
  return false;
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string FolderPrefix(const std::string& folder) {
  // An empty folder gives an empty prefix, so the name stays bare.
  return folder.empty() ? std::string() : IncludeTrailingPathDelimiter(folder);
}

// The file's name without its folder and its extension.
std::string FileNameWithoutExtension(const std::string& path) { return ChangeFileExt(ExtractFileName(path), ""); }

void NotifyProjectChanged(const TProjectState& state) {
  // The hook is optional; without one nothing is called.
  if (state.OnProjectChanged) state.OnProjectChanged();
}

// What a question box may answer; anything else (a box closed without an answer) counts as Cancel,
// so that nothing is dropped without the operator saying so.
TAnswer YesNoOrCancel(TAnswer answer) { return answer == mrYes || answer == mrNo ? answer : mrCancel; }

}  // namespace

// An empty or blank file name means no project is open.
bool TProjectState::HasProject() const { return !Trim(FileNameWithoutExtension(CurrentProject)).empty(); }

bool TProjectState::IsNewProject() const {
  // Only the bare new-project name counts; the numbered names NewProjectFileName suggests do not.
  return HasProject() && SameText(FileNameWithoutExtension(CurrentProject), kNewProjectName);
}

std::string TProjectState::ProjectName() const { return FileNameWithoutExtension(CurrentProject); }

void ApplyNewProjectValues(TProjectOptions& options, TDataFileList& dataFiles, TDateTime now) {
  // The report kind survives the reset; every other option goes back to its default.
  const std::uint8_t reportKind = options.ReportKind;
  options = TProjectOptions{};
  options.ReportKind = reportKind;
  options.CreateDate = now;
  options.LastAccessDate = now;
  options.TemperatureReference.UseThisDate = now;
  options.HumidityReference.UseThisDate = now;
  // The summary covers the last day up to now: it starts the day before at the current time and
  // ends today at the current time.
  options.SummaryStartDate = DateOf(now) - 1;
  options.SummaryStartTime = TimeOf(now);
  options.SummaryEndDate = DateOf(now);
  options.SummaryEndTime = TimeOf(now);
  // No data files belong to a new project.
  dataFiles.ClearEntries();
}

void ReadProjectOptions(const TXMLProject& doc, const std::string& projectFilePath, TDateTime now,
                        TProjectOptions& options, TDataFileList& dataFiles) {
  // The lists are cleared so they describe only this read.
  options.UnreadValues.clear();
  options.DefaultedKeys.clear();
  TProjectReader reader(doc, projectFilePath, dataFiles, options.UnreadValues, options.DefaultedKeys);
  // Date defaults are now and today's date.
  VisitProjectKeys(reader, options, TKeyDefaults{now, DateOf(now)});
}

void WriteProjectOptions(TXMLProject& doc, const std::string& projectFilePath, const TProjectOptions& options,
                         const TDataFileList& dataFiles) {
  TProjectWriter writer(doc, projectFilePath, dataFiles);
  // The writer ignores defaults, so zeros are passed.
  VisitProjectKeys(writer, options, TKeyDefaults{0, 0});
}

bool LoadProject(TQVSContext& ctx, TProjectState& state, const std::string& path) {
  state.LastError.clear();
  const std::string fullPath = ExpandFileName(path);
  // The path enters the history even when the load fails.
  state.ProjectFileHistory.Add(fullPath);
  const TDateTime now = ctx.Now();
  // The options are reset first, so a failed load leaves the new-project values rather than the
  // previous project's.
  ApplyNewProjectValues(ctx.Options, ctx.DataFileList, now);

  bool loaded = false;
  try {
    TXMLProject doc;
    std::string error;
    if (!PathExists(fullPath)) {
      state.LastError = Format("Project file not found: %s", {fullPath});
    } else if (!doc.Load(fullPath, error)) {
      state.LastError = error;
    } else if (!IsProjectDocument(doc, fullPath, state.LastError)) {
    } else {
      // The options are read into a copy, so an exception part way through leaves ctx.Options
      // unchanged; the data file list, read directly, is cleared below on failure.
      TProjectOptions options = ctx.Options;
      ReadProjectOptions(doc, fullPath, now, options, ctx.DataFileList);
      ctx.Options = std::move(options);
      loaded = true;
    }
  } catch (const std::exception& e) {
    state.LastError = "Exception (LoadProject (" + fullPath + "): " + e.what();
  }

  if (loaded) {
    state.ProjectFolder = ExtractFilePath(fullPath);
    state.CurrentProject = fullPath;
  } else {
    ctx.DataFileList.ClearEntries();
    state.CurrentProject.clear();
  }
  // Both outcomes leave nothing unsaved and call the change hook.
  state.Modified = false;
  NotifyProjectChanged(state);
  return loaded;
}

bool SaveProject(TQVSContext& ctx, TProjectState& state, const std::string& path) {
  state.LastError.clear();
  if (Trim(path).empty()) {
    state.LastError = "Exception (SaveProject (): No project file name";
    return false;
  }
  const std::string fullPath = ExpandFileName(path);
  state.ProjectFileHistory.Add(fullPath);
  try {
    TXMLProject doc;
    std::string error;
    // Elements of the existing file that the program does not write are kept; a file that cannot be
    // read is left alone rather than replaced.
    if (!doc.Load(fullPath, error)) {
      state.LastError = error;
      return false;
    }
    // Another program's XML file (the settings file, above all) is never overwritten by a project.
    if (doc.Loaded() && !IsProjectDocument(doc, fullPath, state.LastError)) return false;
    // The dates are changed in a copy and copied back only after the save succeeded.
    TProjectOptions options = ctx.Options;
    const TDateTime now = ctx.Now();
    options.LastAccessDate = now;
    // The edit date moves only when there were changes to save.
    if (state.Modified) options.LastEditDate = now;
    WriteProjectOptions(doc, fullPath, options, ctx.DataFileList);
    if (!doc.Save(fullPath, error)) {
      state.LastError = error;
      return false;
    }
    ctx.Options.LastAccessDate = options.LastAccessDate;
    ctx.Options.LastEditDate = options.LastEditDate;
    ctx.Options.UnreadValues.clear();  // the file now holds the values that were used
    ctx.Options.DefaultedKeys.clear();
  } catch (const std::exception& e) {
    state.LastError = "Exception (SaveProject (" + fullPath + "): " + e.what();
    return false;
  }
  // The current project and the change hook are left alone; SaveProjectAs sets them after a
  // successful save.
  state.ProjectFolder = ExtractFilePath(fullPath);
  state.Modified = false;
  return true;
}

// Answers mrCancel when no file was chosen, mrNone when the name is refused or the save fails, and
// mrYes when the project was saved under the chosen name.
int SaveProjectAs(TQVSContext& ctx, TProjectState& state, const std::string& suggestedPath) {
  TFileDialogRequest request;
  request.Title = "Save QVS Project";
  request.Filter = std::string(kProjectFilter);
  request.DefaultExtension = std::string(kProjectExtension.substr(1));
  request.InitialFolder = state.ProjectFolder;
  request.SuggestedPath = suggestedPath;
  const std::optional<std::string> chosen = ctx.Console.ChooseFileToSave(request);
  if (!chosen) return mrCancel;

  std::string path = *chosen;
  // A name without an extension gets the project extension.
  if (ExtractFileExt(path).empty()) path += kProjectExtension;
  path = ExpandFileName(path);
  if (SameText(FileNameWithoutExtension(path), kNewProjectName)) {
    ctx.Console.ShowError(Format("You must give your project a name other than \"%s\"", {kNewProjectName}),
                          kHelpProjectNameNeeded);
    // The bare new-project name is refused so that the saved project never counts as new.
    return mrNone;
  }

  // A failed save must not leave the dates of the project that stays current changed.
  TProjectOptions& o = ctx.Options;
  const TDateTime oldDates[4] = {o.CreateDate, o.LastAccessDate, o.LastEditDate, o.LastReportRunDate};
  const TDateTime now = ctx.Now();
  // The saved file is a new project: created, accessed and edited now, never reported.
  o.CreateDate = o.LastAccessDate = o.LastEditDate = now;
  o.LastReportRunDate = 0;
  if (!SaveProject(ctx, state, path)) {
    o.CreateDate = oldDates[0], o.LastAccessDate = oldDates[1], o.LastEditDate = oldDates[2];
    o.LastReportRunDate = oldDates[3];
    ctx.Console.WriteError(state.LastError);
    ctx.Console.ShowError("Error saving project file: " + path, kHelpErrorSavingProject);
    return mrNone;
  }

  state.CurrentProject = path;
  const std::string event = "Project \"" + FileNameWithoutExtension(path) + "\" created;File:," + path;
  // The creation event goes to the state's event sink, or to the console when there is none.
  if (state.EventSink) {
    state.EventSink->WriteEvent('I', event);
  } else {
    TConsoleEventSink(ctx.Console).WriteEvent('I', event);
  }
  state.Modified = false;
  NotifyProjectChanged(state);
  return mrYes;
}

std::string NewProjectFileName(const TProjectState& state) {
  const std::string folder = FolderPrefix(state.ProjectFolder);
  std::string name;
  // The first free name from (1) to (99) is taken; when all exist, the (99) name is returned.
  for (int n = 1; n <= 99; ++n) {
    name = Format("%s%s (%d)%s", {folder, kNewProjectName, n, kProjectExtension});
    if (!PathExists(name)) break;
  }
  return name;
}

// Answers mrNone when nothing needs saving, mrYes when the project was saved, mrNo when the caller
// may go on without saving and mrCancel when the caller must stop.
int QuerySaveProject(TQVSContext& ctx, TProjectState& state) {
  TAnswer answer;
  if (!state.HasProject()) {
    if (!state.Modified) return mrNone;
    answer = ctx.Console.AskConfirmation(
        "You have changed some settings, but have not saved them in a project.\r\r"
        "Would you like to create a new project and save it?",
        kHelpSettingsNotSaved);
  } else if (!state.IsNewProject()) {
    // A named project is saved without asking.
    if (SaveProject(ctx, state, state.CurrentProject)) return mrYes;
    ctx.Console.WriteError(state.LastError);
    if (!state.Modified) return mrNo;  // only the access date is lost
    // The changes would be lost: the operator decides.
    answer = YesNoOrCancel(ctx.Console.AskConfirmation(
        "Error saving project file: " + state.CurrentProject + "\r\rContinue without saving your changes?",
        kHelpErrorSavingProject));
    // "Yes, continue without saving" becomes mrNo; any other answer stops the caller.
    return answer == mrYes ? mrNo : mrCancel;
  } else {
    if (!state.Modified) return mrNone;
    answer = ctx.Console.AskConfirmation("New project not saved. Save now?", kHelpNewProjectNotSaved);
  }
  answer = YesNoOrCancel(answer);
  // No is passed on as mrNo, so the caller goes on and the changes are dropped.
  if (answer != mrYes) return answer;
  // A save the operator asked for that did not happen keeps the project where it is.
  return SaveProjectAs(ctx, state, NewProjectFileName(state)) == mrYes ? mrYes : mrCancel;
}

bool NewProject(TQVSContext& ctx, TProjectState& state) {
  if (QuerySaveProject(ctx, state) == mrCancel) return false;
  const TDateTime now = ctx.Now();
  // The new-project values: one prompt line each for the description and the notes, no data
  // files, created and last accessed now, never edited or reported.
  ApplyNewProjectValues(ctx.Options, ctx.DataFileList, now);
  // The new project gets its name in the project folder without a file being written, so it counts
  // as new until it is saved under another name.
  state.CurrentProject =
      FolderPrefix(state.ProjectFolder) + std::string(kNewProjectName) + std::string(kProjectExtension);
  state.Modified = false;
  NotifyProjectChanged(state);
  return true;
}

bool OpenProject(TQVSContext& ctx, TProjectState& state) {
  TFileDialogRequest request;
  request.Title = "Open QVS Project";
  request.Filter = std::string(kProjectFilter);
  request.DefaultExtension = std::string(kProjectExtension.substr(1));
  request.InitialFolder = state.ProjectFolder;
  const std::optional<std::string> chosen = ctx.Console.ChooseFileToOpen(request);
  // A closed dialog leaves the current project as it was.
  if (!chosen) return false;
  return OpenProjectFile(ctx, state, *chosen);
}

bool OpenProjectFile(TQVSContext& ctx, TProjectState& state, const std::string& path) {
  const std::string fullPath = ExpandFileName(path);
  // The path is checked before the save question, so a wrong path never asks about saving.
  if (!IsRegularFile(fullPath)) {
    ctx.Console.ShowError(Format("Project file not found: %s", {fullPath}), kHelpProjectNotFound);
    return false;
  }
  // Unsaved settings without a project are asked about too (QuerySaveProject answers "nothing to
  // save" when there is nothing).
  if (QuerySaveProject(ctx, state) == mrCancel) return false;
  // A failed load has already cleared the current project and the data file list.
  if (!LoadProject(ctx, state, fullPath)) {
    ctx.Console.WriteError(state.LastError);
    ctx.Console.ShowError(Format("Unable to open project file %s", {fullPath}) + "\r\r" + state.LastError, 0);
    return false;
  }
  return true;
}

bool CloseProject(TQVSContext& ctx, TProjectState& state) {
  if (QuerySaveProject(ctx, state) == mrCancel) return false;
  ApplyNewProjectValues(ctx.Options, ctx.DataFileList, ctx.Now());
  // With the name cleared HasProject is false.
  state.CurrentProject.clear();
  state.Modified = false;
  NotifyProjectChanged(state);
  return true;
}

bool ReloadProject(TQVSContext& ctx, TProjectState& state) {
  state.LastError.clear();
  if (!state.HasProject() || !IsRegularFile(state.CurrentProject)) {
    state.LastError = Format("Project file not found: %s", {state.CurrentProject});
    return false;
  }
  // Loads again without QuerySaveProject, so unsaved changes in memory are replaced by the file's
  // values.
  return LoadProject(ctx, state, state.CurrentProject);
}

}  // namespace qvs
