#pragma once
// The settings file "QVS.CFG" (root element "QVSConfiguration") and the key table behind it.
//
// How other modules get at the settings: the one TProgramSettings instance is TQVSContext::Settings
// (core/ProgramSettings.h). Modules read and change that instance; they never open the file. The
// application object (application/Application.h) fills it with DefaultProgramSettings and
// TSettingsFile::Load at start-up and writes it with TSettingsFile::Save at shutdown. Commands that
// change one key by name (qvs-cli settings) use SettingKeys, SettingValueText and SetSettingValue.
//
// Saving loads the existing file first, so elements the program does not know survive, and writes
// atomically, so the file is always either the old or the new one. A file that does not load (not
// XML, unreadable) is copied aside before anything overwrites it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/ProgramSettings.h"
#include "core/StartupLog.h"
#include "project/XMLConfiguration.h"

namespace qvs {

inline constexpr std::string_view kSettingsRootName = "QVSConfiguration";
inline constexpr std::string_view kSettingsFileName = "QVS.CFG";

// The folders the defaults of some keys name.
struct TSettingsFolders {
  std::string DataFolder;         // the documents folder of the program, with its trailing "/"
  std::string MakerSharedFolder;  // the maker's shared settings folder, with its trailing "/"
};

// Every key's default: the initial values of TProgramSettings, the data folder and its "Projects/"
// and "Reports/" subfolders, the master access file in the maker's shared folder, and today.
TProgramSettings DefaultProgramSettings(const TSettingsFolders& folders, TDateTime today);

// Reads every key: a missing element or text that does not convert gives the key's value in
// defaults; a number outside its key's range is limited to the range. Histories read from the file
// are not cut to their maximum.
void ReadSettings(const TXMLConfiguration& doc, const TProgramSettings& defaults, TProgramSettings& settings);
// Writes every key in table order; other elements of the document are kept.
void WriteSettings(TXMLConfiguration& doc, const TProgramSettings& settings);

// The settings file of a workstation, with the startup log lines of loading and saving.
class TSettingsFile {
 public:
  explicit TSettingsFile(std::string path, TStartupLog* startupLog = nullptr, TInternalErrorRecorder recordError = {},
                         TClock clock = NowLocal);

  // LoadSettings: settings := defaults, then every key the file holds. A missing file is not an
  // error (all defaults). A file that does not load leaves the defaults, records "LoadConfiguration",
  // logs "Error "%s" loading settings from file: %s" and keeps a copy of the file beside it
  // (DamagedCopy). Returns false only in that case.
  bool Load(TProgramSettings& settings, const TProgramSettings& defaults);
  // SaveSettings: loads the existing file, writes every key, saves atomically. When the existing
  // file does not load, it is copied aside first (and not overwritten when the copy fails). On
  // failure records "SaveConfiguration", logs "Error "%s" saving settings in file: %s" and the file
  // is unchanged.
  bool Save(const TProgramSettings& settings);

  const std::string& Path() const { return FilePath; }
  // Where the last damaged file was copied to ("" when none was).
  const std::string& DamagedCopy() const { return DamagedCopyPath; }
  // Why the last Load or Save failed.
  const std::string& LastError() const { return Error; }

 private:
  void Log(const std::string& text, TStartupLevel level = TStartupLevel::Plain);
  void Record(const std::string& location, const std::string& message);
  bool KeepDamagedCopy();

  std::string FilePath;
  TStartupLog* StartupLog;
  TInternalErrorRecorder RecordError;
  TClock Clock;
  std::string DamagedCopyPath;
  std::string Error;
};

// --- the key table, for listing and changing keys by name ------------------------------------------

enum class TSettingKind {
  Text,          // one line of text
  Lines,         // a list of lines (stored as text lines or as comma text)
  History,       // a most-recent-first list with a maximum length
  Flag,          // 0 or 1
  Integer,       // a whole number within a range
  Real,          // a number with "." within a range
  TimeOfDay,     // a duration below one day: hh:nn:ss
  Date,          // a whole day: yyyy-mm-dd
  ColumnWidths,  // one width per grid column
};

struct TSettingKey {
  std::string Name;
  TSettingKind Kind;
  double Low = 0, High = 0;  // Integer and Real
  int MaxCount = 0;          // History: its maximum length; ColumnWidths: the number of columns
  // What the key accepts, for messages and listings ("an integer from 3 to 16").
  std::string Accepts() const;
};

// The keys in the order in which the file holds them.
const std::vector<TSettingKey>& SettingKeys();
// The key of that name (letter case ignored), or nullptr.
const TSettingKey* FindSettingKey(std::string_view name);
// The key's value as text: lists one item per line, flags "1"/"0", times "hh:nn:ss", dates
// "yyyy-mm-dd", reals in their shortest exact form. Nothing for an unknown key.
std::optional<std::string> SettingValueText(const TProgramSettings& settings, std::string_view name);
// Sets the key from texts (lists take one text per item, other kinds exactly one). A value that
// does not fit the key's kind or range leaves the settings unchanged and gives false with error
// naming the key and what it accepts.
bool SetSettingValue(TProgramSettings& settings, std::string_view name, const std::vector<std::string>& values,
                     std::string& error);

}  // namespace qvs
