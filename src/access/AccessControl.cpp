/*
 * Keeps a list of encoded user records from a shared master file and a local copy, and runs login,
 * logout, idle relegation and the user-editing dialogs on that list. TUserNameList holds each file
 * line beside its decoded record; ReadUsers puts the built-in account at index 0 after every read,
 * so that entry is never written back. TAccessControl reads the master first and falls back to the
 * local file. Each user change runs Preamble (check, lock the master, reread), then the dialog,
 * the list edit and SaveUsers (write the master, release it, write the local copy). Dialogs go
 * through the optional UI object, and each step is reported through the optional Notify callback.
 */
#include "access/AccessControl.h"

#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "core/DateTime.h"
#include "core/TextForms.h"

namespace qvs {
namespace {

// Last-write time in seconds (with its fraction) and size of a file; false when it cannot be read.
bool FileTimeAndSize(const std::string& path, double& seconds, long long& size) {
  // Zero-initialised so that nothing stale is read if stat fails part way.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // st_mtim carries nanoseconds, which are added as a fraction so that UpdateCheck can compare
  // times below one second.
  seconds = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
  size = static_cast<long long>(st.st_size);
  return true;
}

// A user change ends by unlocking the master file, however it ends.
struct TMasterUnlock {
  // Not owned. It must outlive the guard, which holds because each guard is a local inside a
  // TAccessControl member function.
  TAccessControl* Access;
  // Runs on every return path after Preamble has succeeded. When SaveUsers has already released
  // the lock, this second call only logs "not locked".
  ~TMasterUnlock() { Access->UnlockMaster(); }
};

// The stored password as the edit dialog shows it: padded with blanks to 16 characters. A longer
// password is shown whole, so an edit that leaves the box alone keeps it.
std::string PaddedPassword(const std::string& password) {
  // Example: "abc" becomes "abc" followed by 13 blanks. UserDialog trims the box, so an untouched
  // box gives back "abc".
  std::string p = password;
  if (p.size() < 16) p.append(16 - p.size(), ' ');
  return p;
}

}  // namespace

// ---- user list ----

void TUserNameList::AppendLines(const std::vector<std::string>& lines, const std::string& key) {
  // Entries are appended after any already present. ReadUsers clears the list first, so in
  // practice first is 0.
  const std::size_t first = Items.size();
  // The vector is sized before any thread starts, so it never reallocates while workers write into
  // it. Each worker writes only its own indices, so no lock is needed.
  Items.resize(first + lines.size());
  auto decodeRange = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      TUserEntry& e = Items[first + i];
      e.Line = lines[i];
      TDecodedUserRecord d = DecodeUserRecord(lines[i], key);
      e.Outcome = d.Outcome;
      // Lines that fail to decode stay in the list with their raw text and outcome, so FileLines
      // writes them back unchanged.
      e.Decoded = d.Outcome == TRecordDecodeOutcome::OK;
      if (e.Decoded) e.Record = std::move(d.Record);
    }
  };
  // Each line costs a key derivation (1000 rounds of HMAC-SHA1), so long lists are shared out.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // Below 64 lines the work stays on this thread. Above that, it uses up to 8 threads, and at
  // least 1 when hardware_concurrency reports 0.
  const std::size_t workers = lines.size() >= 64 ? std::min<std::size_t>(cores, 8) : 1;
  if (workers <= 1) {
    decodeRange(0, lines.size());
    return;
  }
  std::vector<std::thread> threads;
  // Ceiling division. Example with 100 lines and 8 workers: share is 13, worker 1 takes 13 to 26,
  // and worker 7 takes 91 to 104, clamped to 100. The calling thread takes 0 to 13.
  const std::size_t share = (lines.size() + workers - 1) / workers;
  for (std::size_t w = 1; w < workers; ++w) {
    // Clamping with min gives an empty range to any worker whose start falls past the end, so no
    // thread reads beyond lines.
    const std::size_t from = std::min(lines.size(), w * share), to = std::min(lines.size(), from + share);
    threads.emplace_back(decodeRange, from, to);
  }
  decodeRange(0, std::min(lines.size(), share));
  // All threads are joined before returning, because decodeRange holds references to lines, key
  // and Items.
  for (auto& t : threads) t.join();
}

void TUserNameList::InsertBuiltIn() {
  TUserEntry e;
  e.Decoded = true;
  e.Record = BuiltInAccount();
  // Goes in front of the file entries, which shifts every file line's index up by one. FileLines
  // and HasUsers both skip index 0 for this reason.
  Items.insert(Items.begin(), std::move(e));
}

void TUserNameList::Append(const TUserRecord& record, const std::string& key) {
  TUserEntry e;
  // The line is encoded now, so the entry can be saved without another pass over the list.
  e.Line = EncodeUserRecord(record, key);
  e.Decoded = true;
  e.Record = record;
  Items.push_back(std::move(e));
}

void TUserNameList::Replace(std::size_t index, const TUserRecord& record, const std::string& key) {
  // at() throws std::out_of_range for a bad index, whereas Delete ignores one.
  TUserEntry& e = Items.at(index);
  e.Line = EncodeUserRecord(record, key);
  e.Decoded = true;
  e.Record = record;
  // Resets the outcome so that an entry which failed to decode earlier is no longer reported as
  // skipped.
  e.Outcome = TRecordDecodeOutcome::OK;
}

void TUserNameList::Delete(std::size_t index) {
  if (index < Items.size()) Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(index));
}

int TUserNameList::Find(const std::string& userName) const {
  // Both sides are trimmed before SameText, and entries that did not decode are never matched. The
  // first match wins, so with duplicate names only the lower index is found.
  const std::string name = Trim(userName);
  for (std::size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Decoded && SameText(Trim(Items[i].Record.UserName), name)) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> TUserNameList::FileLines() const {
  std::vector<std::string> lines;
  lines.reserve(Items.size());
  // Starts at 1 so that the built-in account inserted by InsertBuiltIn is not written to the
  // files. This assumes InsertBuiltIn has run.
  for (std::size_t i = 1; i < Items.size(); ++i) lines.push_back(Items[i].Line);
  return lines;
}

std::string AccessNotifyKindName(TAccessNotifyKind kind) {
  switch (kind) {
    case TAccessNotifyKind::Login: return "Login";
    case TAccessNotifyKind::LoginFail: return "Login Fail";
    case TAccessNotifyKind::Logout: return "Logout";
    case TAccessNotifyKind::Relegate: return "Relegate";
    case TAccessNotifyKind::NewUser: return "New User";
    case TAccessNotifyKind::EditUser: return "Edit User";
    case TAccessNotifyKind::DeleteUser: return "Delete User";
    case TAccessNotifyKind::ChangePassword: return "Change Password";
    case TAccessNotifyKind::Debug: return "Debug";
  }
  // Reached only for a value outside the listed enumerators.
  return "Unknown";
}

std::array<int, 4> UserGridColumnWidths(const std::string& setting) {
  // Defaults for the four grid columns. Each number read from the setting replaces one default in
  // order, and reading stops at the first non-number. Example: "40 0 150" gives {40, 120, 150,
  // 220}, because 0 is outside 1..9999 and is skipped but still uses up its slot.
  std::array<int, 4> widths{32, 120, 140, 220};
  std::istringstream in(setting);
  for (int& w : widths) {
    int v = 0;
    if (!(in >> v)) break;
    if (v > 0 && v < 10000) w = v;
  }
  return widths;
}

std::string ModalResultName(int result) {
  static const char* const kNames[] = {"None", "Ok",  "Cancel", "Abort",     "Retry",     "Ignore",
                                       "Yes",  "No",  "All",    "No to all", "Yes to all"};
  // Values 0 to 10 have names. Any other result is logged as its number.
  if (result >= 0 && result <= 10) return kNames[result];
  return std::to_string(result);
}

TAccessMessage MakeAccessMessage(TAccessMessageKind kind, const std::string& text, int helpTopic) {
  TAccessMessage m;
  m.Kind = kind;
  m.Text = text;
  m.HelpTopic = helpTopic;
  // Error messages offer only Cancel, plus Help when a help topic is given. Every other kind
  // becomes a Yes/No/Cancel confirmation.
  if (kind == TAccessMessageKind::Error) {
    m.Caption = "Error";
    m.Buttons = {"Cancel"};
    if (helpTopic != 0) m.Buttons.push_back("Help");
  } else {
    m.Caption = "Confirm";
    m.Buttons = {"Yes", "No", "Cancel"};
  }
  return m;
}

// ---- state ----

TAccessControl::TAccessControl(TAccessControlUI* ui, TIdleTimeSource* idle) : UI(ui), Idle(idle), Key(AccessKey()) {}

// UI and Idle are not owned; the code checks both for null before each use. Key is derived once
// here and used for every decode and encode.
TAccessControl::~TAccessControl() = default;

void TAccessControl::Debug(const std::string& text) {
  // With no Notify callback set, debug text and events are dropped.
  if (!Notify) return;
  TAccessNotification n;
  n.Kind = TAccessNotifyKind::Debug;
  n.Text = text;
  n.Level = CurrentLevel;
  Notify(n);
}

void TAccessControl::Raise(TAccessNotifyKind kind, const std::string& userName, TAccessLevel level,
                           const std::string& properName) {
  if (!Notify) return;
  TAccessNotification n;
  n.Kind = kind;
  // User changes carry the operator who made them besides the user they concern.
  if (kind == TAccessNotifyKind::NewUser || kind == TAccessNotifyKind::EditUser || kind == TAccessNotifyKind::DeleteUser)
    n.Text = DisplayedUserName();
  n.UserName = userName;
  n.Level = level;
  n.ProperName = properName;
  Notify(n);
}

void TAccessControl::SetMasterFile(const std::string& path) {
  MasterPath = path;
  Debug("Set master ACF: " + path);
}

void TAccessControl::SetLocalFile(const std::string& path) {
  LocalPath = path;
  Debug("Set local ACF: " + path);
}

void TAccessControl::SetLevel(TAccessLevel level) {
  CurrentLevel = level;
  Debug("Set access level: " + AccessLevelName(level));
}

void TAccessControl::SetHideUserNames(bool hide) {
  HideUserNames = hide;
  Debug(std::string("Set access level hide: ") + (hide ? "ON" : "OFF"));
}

void TAccessControl::SetPasswordRules(int letters, int digits, int specials, int minimumLength) {
  Rules = {letters, digits, specials, minimumLength};
}

// Stored in days so it can be compared directly with IdleDays(). Example: 30 minutes becomes 30 /
// 1440, about 0.0208.
void TAccessControl::SetTimeout(double minutes) { Timeout = minutes / 1440.0; }

// Looks the user up again by name, so it gives -1 both when nobody is logged in and when a reread
// no longer holds that user.
int TAccessControl::CurrentIndex() const { return Current ? List.Find(Current->UserName) : -1; }

std::string TAccessControl::CurrentProperName() const {
  if (!Current) return "No user logged in";
  return Current->ProperName;
}

std::string TAccessControl::DisplayedUserName() const {
  // Checked in this order: hiding beats everything, then any level above diagnostics shows
  // "--Top--" even with no user, and only then is an empty name given for nobody logged in.
  if (HideUserNames) return "---";
  if (CurrentLevel > kLevelDiagnostics) return "--Top--";
  if (!Current) return "";
  return Current->UserName;
}

bool TAccessControl::HasUsers() const {
  // Index 0 is the built-in account, so only a decoded record read from a file counts.
  for (std::size_t i = 1; i < List.Count(); ++i)
    if (List[i].Decoded) return true;
  return false;
}

// ---- files ----

bool TAccessControl::IsSet(const std::string& path) const { return !Trim(path).empty(); }

bool TAccessControl::TestSet(const std::string& operation, bool master) {
  // The operation name prefixes each debug line, e.g. "(Save) Master file is set : ...".
  const std::string name = "(" + operation + ") " + (master ? "Master" : "Local");
  const std::string& path = master ? MasterPath : LocalPath;
  if (IsSet(path)) {
    Debug(name + " file is set : " + path);
    return true;
  }
  Debug(name + " file not set");
  return false;
}

bool TAccessControl::TestExists(const std::string& operation, bool master) {
  const std::string name = "(" + operation + ") " + (master ? "Master" : "Local");
  const std::string& path = master ? MasterPath : LocalPath;
  if (AccessFileExists(path)) {
    Debug(name + " file exists: " + path);
    return true;
  }
  Debug(name + " file doesn't exist: " + path);
  return false;
}

bool TAccessControl::ReadUsers() {
  // The list is rebuilt from scratch. Any earlier edits not yet saved are lost.
  List.Clear();
  bool masterHasLines = false;
  auto load = [&](const std::string& path, std::vector<std::string>& lines) {
    TAccessFileLines read = ReadAccessFileLines(path);
    if (!read.OK) {
      Debug("Unable to read " + path + ": " + read.Error);
      return false;
    }
    lines = std::move(read.Lines);
    return true;
  };
  auto add = [&](const std::string& path, const std::vector<std::string>& lines) {
    List.AppendLines(lines, Key);
    // The list was cleared before this call, so i + 1 is the line number in the file just read.
    for (std::size_t i = 0; i < List.Count(); ++i)
      if (!List[i].Decoded)
        Debug("Line " + std::to_string(i + 1) + " of " + path + " skipped: " + RecordDecodeOutcomeText(List[i].Outcome));
  };

  if (TestSet("Read", true)) {
    if (TestExists("Read", true)) {
      std::vector<std::string> lines;
      if (load(MasterPath, lines)) {
        Debug((lines.empty() ? "New master file read OK: " : "Non-empty master file read OK: ") + MasterPath);
        add(MasterPath, lines);
        // Set when the master had any lines at all, even lines that fail to decode. In that case
        // the local file is not consulted.
        masterHasLines = !lines.empty();
      }
    } else if (CreateMissing) {
      // Creating the master does not make the read succeed: with no lines read, control still
      // falls through to the local file.
      const std::string error = CreateEmptyAccessFile(MasterPath);
      if (error.empty())
        Debug("New master file created: " + MasterPath);
      else
        Debug("Unable to create " + MasterPath + ": " + error);
    }
  }

  bool result = false;
  // Result is true when the master had lines, when the local file was read (even if empty), or
  // when a missing local file was created. An empty master with no usable local file gives false.
  if (masterHasLines) {
    result = true;
  } else if (TestSet("Read", false)) {
    if (TestExists("Read", false)) {
      std::vector<std::string> lines;
      if (load(LocalPath, lines)) {
        // Drops anything added from an empty master, so the list holds only the local file's
        // records.
        List.Clear();
        Debug((lines.empty() ? "New local file read OK: " : "Non-empty local file read OK: ") + LocalPath);
        add(LocalPath, lines);
        result = true;
      }
    } else if (CreateMissing) {
      const std::string error = CreateEmptyAccessFile(LocalPath);
      if (error.empty()) {
        Debug("New local file created: " + LocalPath);
        result = true;
      } else {
        Debug("Unable to create " + LocalPath + ": " + error);
      }
    }
  }
  // Added whatever the outcome, so the built-in account can log in even when no file could be
  // read.
  List.InsertBuiltIn();
  // The user logged in may have been changed elsewhere: show what the files hold now.
  if (Current) {
    // Found after InsertBuiltIn, so the index already counts the built-in entry. A user missing
    // from the files keeps the old details here, and Preamble then rejects them.
    const int i = CurrentIndex();
    if (i >= 0) {
      Current->ProperName = List[static_cast<std::size_t>(i)].Record.ProperName;
      Current->UserName = List[static_cast<std::size_t>(i)].Record.UserName;
    }
  }
  return result;
}

bool TAccessControl::SaveUsers() {
  // The same lines go to both files, so master and local copy match after a successful save.
  const std::vector<std::string> lines = List.FileLines();
  bool written = false;
  SaveProblem.clear();
  // The master is written while it is still locked and released after, so that no other
  // workstation can read it, change it and save between our release and our write.
  if (TestSet("Save", true)) {
    const std::string error = WriteAccessFileLines(MasterPath, lines);
    if (error.empty()) {
      Debug("Master file saved OK: " + MasterPath);
      written = true;
    } else {
      Debug("Master file not saved: " + MasterPath + ": " + error);
      SaveProblem = "Master file " + MasterPath + ": " + error;
    }
    // Released whether or not the write succeeded, but only when a master is set.
    UnlockMaster();
  }
  if (TestSet("Save", false)) {
    const std::string error = WriteAccessFileLines(LocalPath, lines);
    if (error.empty()) {
      Debug("Local file saved OK: " + LocalPath);
      written = true;
    } else {
      Debug("Local file not saved: " + LocalPath + ": " + error);
      if (!SaveProblem.empty()) SaveProblem += "; ";
      SaveProblem += "Local file " + LocalPath + ": " + error;
    }
  }
  // True when either file was written. SaveProblem lists each failure, joined with "; ".
  return written;
}

TAccessFileLock::TOutcome TAccessControl::LockMaster() {
  // An unset or missing master gives Failed without trying to lock. Preamble creates a missing
  // master beforehand for this reason.
  if (!TestSet("Lock", true) || !TestExists("Lock", true)) return TAccessFileLock::TOutcome::Failed;
  std::string error;
  const auto outcome = MasterLock.Lock(MasterPath, error);
  if (outcome == TAccessFileLock::TOutcome::Locked)
    Debug("Lock master file: " + std::to_string(MasterLock.Handle()));
  else if (outcome == TAccessFileLock::TOutcome::InUse)
    Debug("Master file locked elsewhere (Lock): " + MasterPath);
  else
    Debug("Master file not locked (" + error + "): " + MasterPath);
  return outcome;
}

void TAccessControl::UnlockMaster() {
  if (MasterLock.Held()) {
    Debug("unlock master file: " + std::to_string(MasterLock.Handle()));
    MasterLock.Unlock();
  } else {
    Debug("Master file not locked (Unlock)");
  }
}

bool TAccessControl::MasterUnlocked() {
  // With no master set, or none on disk, nothing can hold it, so changes may go ahead.
  if (!TestSet("Unlocked", true) || !TestExists("Unlocked", true)) return true;
  // Our own lock does not count: this workstation is the one changing users.
  const bool inUse = !MasterLock.Held() && AccessFileLockState(MasterPath) == TLockState::InUse;
  Debug(std::string("Master file lock state: ") + (inUse ? "ON" : "OFF"));
  return !inUse;
}

void TAccessControl::UpdateCheck() {
  // Needs a master that is set and exists, and a local path that is set. Otherwise nothing is
  // copied.
  if (!TestSet("Update check", true) || !TestExists("Update check", true) || !TestSet("Update check", false)) return;
  auto copy = [&](const std::string& why) {
    Debug("(Update check-" + why + ") Copy " + MasterPath + " to " + LocalPath);
    TAccessFileLines master = ReadAccessFileLines(MasterPath);
    if (!master.OK) {
      Debug("Unable to read " + MasterPath + ": " + master.Error);
      return;
    }
    const std::string error = WriteAccessFileLines(LocalPath, master.Lines);
    if (!error.empty()) Debug("Unable to write " + LocalPath + ": " + error);
  };
  // A missing local copy is always filled from the master, before any time or size is read.
  if (!AccessFileExists(LocalPath)) {
    Debug("(Update check) Local file not found");
    copy("no local file");
    return;
  }
  double masterTime = 0, localTime = 0;
  long long masterSize = 0, localSize = 0;
  // If either file's time or size cannot be read, the local copy is left alone.
  if (!FileTimeAndSize(MasterPath, masterTime, masterSize) || !FileTimeAndSize(LocalPath, localTime, localSize)) return;
  // The master must be more than 60 seconds newer to count. Example: master at 1000.0 s and local
  // at 950.0 s is not newer, because 1000 is not above 1010, so the sizes are compared next.
  if (masterTime > localTime + 60.0) {
    Debug("(Update check) Master has been updated");
    copy("master newer");
  } else if (masterSize > localSize) {
    Debug("(Update check) Master filesize is larger");
    copy("master larger");
  } else {
    Debug("(Update check) Local file is current");
  }
}

// ---- log in and out ----

bool TAccessControl::Authenticate(const std::string& userName, const std::string& password) {
  // Uses the list as last read. Login calls ReadUsers just before this.
  const int i = List.Find(userName);
  if (i >= 0) {
    const TUserRecord& r = List[static_cast<std::size_t>(i)].Record;
    // Both sides are trimmed, so the blanks PaddedPassword adds never affect a match.
    if (SameText(Trim(r.Password), Trim(password))) {
      Current = r;
      // The logged-in copy keeps no password. The list entry still holds it for ChangePassword.
      Current->Password.clear();
      SetLevel(r.Level);
      Debug("Authenicate pass for user: " + userName);
      Raise(TAccessNotifyKind::Login, DisplayedUserName(), CurrentLevel, CurrentProperName());
      return true;
    }
  }
  Debug("Authenicate fail for user: " + userName);
  // A failed attempt reports no name and level 0.
  Raise(TAccessNotifyKind::LoginFail, "", 0, "");
  return false;
}

bool TAccessControl::Logout() {
  // Name and proper name are taken before Current is reset, because both read Current.
  const std::string name = DisplayedUserName(), proper = CurrentProperName();
  const TAccessLevel old = CurrentLevel;
  Current.reset();
  CurrentLevel = kLevelLowest;
  // Logging out when already at the lowest level raises no event, but still returns true.
  if (old != kLevelLowest) Raise(TAccessNotifyKind::Logout, name, old, proper);
  return true;
}

bool TAccessControl::CheckTimeout() {
  // With no idle source the idle time counts as 0, so the timeout is reached only if Timeout is
  // negative.
  LastIdle = Idle ? Idle->IdleDays() : 0.0;
  // Returns true once idle time passes the timeout even when nobody is logged in. Dialogs use this
  // return value as a tick to close themselves.
  if (LastIdle <= Timeout) return false;
  if (CurrentLevel > kLevelLowest) {
    const std::string name = DisplayedUserName(), proper = CurrentProperName();
    const TAccessLevel old = CurrentLevel;
    Current.reset();
    CurrentLevel = kLevelLowest;
    Raise(TAccessNotifyKind::Relegate, name, old, proper);
  }
  return true;
}

bool TAccessControl::RequireLevel(TAccessLevel level) {
  // A login dialog appears only when the current level is too low. The return then reports whether
  // that login raised the level enough.
  if (CurrentLevel < level) Login(kAccessLoginHelpTopic);
  return CurrentLevel >= level;
}

// ---- dialogs ----

int TAccessControl::Present(TAccessDialog& dialog, const std::function<bool(TAccessDialog&)>& validate,
                            const std::function<bool()>& tick) {
  // With no UI object, every dialog counts as cancelled, so every operation built on one fails.
  const int result = UI ? UI->ShowDialog(dialog, validate, tick) : kModalCancel;
  Debug("(" + dialog.Tag + ") Presented modal dialog, result = " + std::to_string(result) + " (" +
        ModalResultName(result) + ")");
  return result;
}

void TAccessControl::ShowError(const std::string& text, int helpTopic) {
  Debug("Show access error: " + text + " (" + std::to_string(helpTopic) + ")");
  const int result =
      UI ? UI->ShowMessage(MakeAccessMessage(TAccessMessageKind::Error, text, helpTopic), [this] { return CheckTimeout(); })
         : kModalCancel;
  Debug("() Presented modal dialog, result = " + std::to_string(result) + " (" + ModalResultName(result) + ")");
}

bool TAccessControl::Confirm(const std::string& text) {
  Debug("Show access confirm: " + text);
  const int result = UI ? UI->ShowMessage(MakeAccessMessage(TAccessMessageKind::Confirmation, text, 0),
                                          [this] { return CheckTimeout(); })
                        : kModalCancel;
  Debug("() Presented modal dialog, result = " + std::to_string(result) + " (" + ModalResultName(result) + ")");
  // Only Yes counts. No, Cancel and a timeout all refuse.
  return result == kModalYes;
}

bool TAccessControl::CheckPassword(const std::string& password) {
  const std::string problem = PasswordRuleViolation(Rules, password);
  if (problem.empty()) return true;
  ShowError(problem);
  return false;
}

bool TAccessControl::Login(int helpTopic) {
  const std::string tag = "AccessControlLogin";
  // Tags in OpenDialogs stop the same dialog opening twice. A repeat request beeps and fails.
  if (OpenDialogs.count(tag)) {
    if (UI) UI->Beep(1000, 300);
    return false;
  }
  ReadUsers();
  TAccessDialog d;
  d.Kind = TAccessDialogKind::Login;
  d.Tag = tag;
  d.Caption = "Enter User name and password";
  // The user name box is masked like the password when user names are hidden.
  d.Fields = {{"User Name", "", HideUserNames, true}, {"Password", "", true, true}};
  d.HelpTopic = helpTopic;
  OpenDialogs.insert(tag);
  const int result = Present(d, [](TAccessDialog&) { return true; },
                             [this] { return CheckTimeout() || LastIdle > kOneMinute; });
  OpenDialogs.erase(tag);
  if (result != kModalOk) return false;
  const std::string name = d.Fields[field::LoginUserName].Text, password = d.Fields[field::LoginPassword].Text;
  // Submitting two blank boxes is a deliberate logout and counts as success.
  if (Trim(name).empty() && Trim(password).empty()) {
    Logout();
    return true;
  }
  if (!Authenticate(name, password)) {
    ShowError("Unknown username or password", helpTopic);
    return false;
  }
  return true;
}

bool TAccessControl::Preamble(const std::string& operation, bool needsSupervisor) {
  // Checked first, against the list as held, before any file work.
  if (!Current || CurrentIndex() < 0) {
    ShowError("No user logged in");
    return false;
  }
  // User creation, editing and deletion pass true here. A password change passes false.
  if (needsSupervisor && !IsSupervisorOrHigher(CurrentLevel)) {
    ShowError("Supervisor access required");
    return false;
  }
  // Refuses while another workstation holds the master. Our own lock is ignored by MasterUnlocked.
  if (!MasterUnlocked()) {
    ShowError("User file is in use elsewhere. Please try again later.");
    return false;
  }
  // The master is locked before it is read, so that what is read stays current until the save.
  if (IsSet(MasterPath) && !AccessFileExists(MasterPath)) {
    const std::string error = CreateEmptyAccessFile(MasterPath);
    if (error.empty())
      Debug("New master file created: " + MasterPath);
    else
      Debug("Unable to create " + MasterPath + ": " + error);
  }
  if (IsSet(MasterPath)) {
    // On success the master stays locked when Preamble returns true. The caller must release it,
    // which the TMasterUnlock guards do.
    const TAccessFileLock::TOutcome lock = LockMaster();
    if (lock == TAccessFileLock::TOutcome::InUse) {
      ShowError("User file is in use elsewhere. Please try again later.");
      return false;
    }
    if (lock == TAccessFileLock::TOutcome::Failed) {
      // A change that could only reach the local copy would be lost at the next update check.
      ShowError("Unable to write user file");
      return false;
    }
  }
  // Reread under the lock, so the change starts from what the master holds now.
  if (!ReadUsers()) {
    ShowError("Unable to read user file");
    UnlockMaster();
    return false;
  }
  // Checked again after the reread, because another workstation may have removed this user.
  if (!Current || CurrentIndex() < 0) {
    ShowError("No user logged in");
    UnlockMaster();
    return false;
  }
  // Checked last, so this and every later failure must release the lock that is now held.
  if (OpenDialogs.count(operation)) {
    if (UI) UI->Beep(1000, 300);
    UnlockMaster();
    return false;
  }
  return true;
}

bool TAccessControl::ChangePassword() {
  const std::string tag = "AccessControlChangePassword";
  if (!Preamble(tag, false)) return false;
  const TMasterUnlock unlock{this};
  // Levels above diagnostics show as "--Top--" and are refused a password change.
  if (CurrentLevel > kLevelDiagnostics) {
    ShowError("Access Denied");
    return false;
  }
  // Not negative, because Preamble has just confirmed CurrentIndex.
  const std::size_t index = static_cast<std::size_t>(CurrentIndex());
  const std::string stored = List[index].Record.Password;
  TAccessDialog d;
  d.Kind = TAccessDialogKind::ChangePassword;
  d.Tag = tag;
  d.Caption = "Change Password";
  d.Fields = {{"Current Password", "", true, true}, {"New Password", "", true, true}, {"Confirm", "", true, true}};
  OpenDialogs.insert(tag);
  // The validator runs when the dialog is submitted and can refuse the entry by returning false.
  // It captures index and stored by reference, and both outlive the dialog.
  const int result = Present(
      d,
      [&](TAccessDialog& dialog) {
        const std::string current = Trim(dialog.Fields[field::CurrentPassword].Text);
        const std::string fresh = Trim(dialog.Fields[field::NewPassword].Text);
        const std::string confirm = Trim(dialog.Fields[field::ConfirmNewPassword].Text);
        if (!SameText(current, Trim(stored))) {
          ShowError("Password incorrect");
          return false;
        }
        if (!SameText(fresh, confirm)) {
          ShowError("Password not confirmed correctly");
          return false;
        }
        if (fresh.empty()) {
          ShowError("New password cannot be blank");
          return false;
        }
        if (!CheckPassword(fresh)) return false;
        TUserRecord r = List[index].Record;
        r.Password = fresh;
        // The whole record, encoded as comma text, must fit kMaxRecordCommaText, so a long name
        // leaves room for only a shorter password.
        if (UserRecordCommaText(r).size() > kMaxRecordCommaText) {
          ShowError("The new password is too long to be stored with the name and user name");
          return false;
        }
        return true;
      },
      [this] { return CheckTimeout(); });
  OpenDialogs.erase(tag);
  if (result != kModalOk) return false;
  TUserRecord r = List[index].Record;
  // Trimmed in the same way the validator checked it.
  r.Password = Trim(d.Fields[field::NewPassword].Text);
  List.Replace(index, r, Key);
  if (!SaveUsers()) {
    ShowError("Unable to write user file");
    return false;
  }
  Raise(TAccessNotifyKind::ChangePassword, DisplayedUserName(), CurrentLevel, CurrentProperName());
  return true;
}

bool TAccessControl::UserDialog(TAccessDialog& d) {
  OpenDialogs.insert(d.Tag);
  const int result = Present(
      d,
      [this](TAccessDialog& dialog) {
        const std::string name = Trim(dialog.Fields[field::Name].Text);
        const std::string user = Trim(dialog.Fields[field::UserName].Text);
        const std::string password = Trim(dialog.Fields[field::Password].Text);
        const std::string confirm = Trim(dialog.Fields[field::Confirm].Text);
        if (name.empty()) {
          ShowError("Name cannot be blank");
          return false;
        }
        if (user.empty()) {
          ShowError("Username cannot be blank");
          return false;
        }
        if (password.empty()) {
          ShowError("Password cannot be blank");
          return false;
        }
        if (!SameText(password, confirm)) {
          ShowError("Password not confirmed correctly");
          return false;
        }
        if (!CheckPassword(password)) return false;
        if (dialog.Levels.empty() || dialog.SelectedLevel < 0 ||
            dialog.SelectedLevel >= static_cast<int>(dialog.Levels.size())) {
          ShowError("No access level selected");
          return false;
        }
        // Measured from the record exactly as it will be stored, with the level as the selected
        // index plus one.
        const std::size_t length = UserRecordCommaText({name, user, password, dialog.SelectedLevel + 1}).size();
        if (length > kMaxRecordCommaText) {
          ShowError("Name, user name and password are too long together (" + std::to_string(length) +
                    " characters stored, at most " + std::to_string(kMaxRecordCommaText) + ")");
          return false;
        }
        return true;
      },
      [this] { return CheckTimeout(); });
  OpenDialogs.erase(d.Tag);
  return result == kModalOk;
}

namespace {
std::vector<std::string> LevelsBelow(TAccessLevel level) {
  std::vector<std::string> names;
  // Offers only the levels from kLevelOperator up to, but not including, the operator's own level.
  // An operator at or below kLevelOperator gets an empty list, and the dialog then refuses with
  // "No access level selected".
  for (TAccessLevel l = kLevelOperator; l < level; ++l) names.push_back(AccessLevelName(l));
  return names;
}

TAccessDialog UserDetailsDialog(const std::string& tag, const std::string& caption, TAccessLevel operatorLevel) {
  TAccessDialog d;
  d.Kind = TAccessDialogKind::UserDetails;
  d.Tag = tag;
  d.Caption = caption;
  d.Fields = {{"Name", "", false, true}, {"User Name", "", false, true}, {"Password", "", true, true},
              {"Confirm", "", true, true}};
  d.Levels = LevelsBelow(operatorLevel);
  // The first offered level is preselected.
  d.SelectedLevel = 0;
  return d;
}
}  // namespace

bool TAccessControl::CreateNewUser() {
  const std::string tag = "AccessControlCreateNewUser";
  if (!Preamble(tag, true)) return false;
  const TMasterUnlock unlock{this};
  TAccessDialog d = UserDetailsDialog(tag, "Create New User", CurrentLevel);
  if (!UserDialog(d)) return false;
  TUserRecord r{Trim(d.Fields[field::Name].Text), Trim(d.Fields[field::UserName].Text),
                Trim(d.Fields[field::Password].Text), d.SelectedLevel + 1};
  // Checked after the dialog closes. A taken name fails the whole operation and nothing is saved.
  if (List.Find(r.UserName) >= 0) {
    ShowError("User name is in use");
    return false;
  }
  List.Append(r, Key);
  if (!SaveUsers()) {
    ShowError("Unable to write user file");
    return false;
  }
  Raise(TAccessNotifyKind::NewUser, r.UserName, r.Level, r.ProperName);
  return true;
}

std::optional<std::string> TAccessControl::GetUserName() {
  TAccessDialog d;
  d.Kind = TAccessDialogKind::GetUserName;
  d.Tag = "AccessControlGetUserName";
  d.Caption = "Enter User name";
  d.Fields = {{"User Name", "", HideUserNames, true}};
  const int result = Present(d, [](TAccessDialog&) { return true; }, [this] { return CheckTimeout(); });
  // Trimmed, so a name of only blanks counts as no answer.
  const std::string name = Trim(d.Fields[field::GetUserName].Text);
  if (result != kModalOk || name.empty()) return std::nullopt;
  return name;
}

std::optional<std::size_t> TAccessControl::UserToChange(const std::string& tag, const std::string& userName,
                                                        const std::string& deniedMessage) {
  std::string name = Trim(userName);
  if (name.empty()) {
    // The operation's tag is held while asking, so a second request for the same operation is
    // refused during this prompt.
    OpenDialogs.insert(tag);
    const auto asked = GetUserName();
    OpenDialogs.erase(tag);
    if (!asked) return std::nullopt;
    name = *asked;
  }
  const int index = List.Find(name);
  if (index < 0) {
    ShowError("User name not found");
    return std::nullopt;
  }
  // The target's level must be strictly below the operator's, so nobody can change a peer or a
  // superior.
  if (List[static_cast<std::size_t>(index)].Record.Level >= CurrentLevel) {
    ShowError(deniedMessage);
    return std::nullopt;
  }
  return static_cast<std::size_t>(index);
}

bool TAccessControl::EditUser(const std::string& userName) {
  const std::string tag = "AccessControlEditUser";
  if (!Preamble(tag, true)) return false;
  const TMasterUnlock unlock{this};
  const auto index = UserToChange(tag, userName, "You do not have required access level to edit this user");
  if (!index) return false;
  const TUserRecord old = List[*index].Record;
  TAccessDialog d = UserDetailsDialog(tag, "Edit User", CurrentLevel);
  d.Fields[field::Name].Text = old.ProperName;
  d.Fields[field::UserName].Text = old.UserName;
  // Shown but locked, and the record below takes the user name from the old record in any case.
  d.Fields[field::UserName].Enabled = false;
  d.Fields[field::Password].Text = PaddedPassword(old.Password);
  d.Fields[field::Confirm].Text = PaddedPassword(old.Password);
  // Reverses the plus-one used on save. Clamping at 0 keeps a stored level below 1 from selecting
  // before the first entry.
  d.SelectedLevel = std::max(0, old.Level - 1);
  if (!UserDialog(d)) return false;
  // The user name box is not editable: the record keeps its user name whatever the box says.
  TUserRecord r{Trim(d.Fields[field::Name].Text), Trim(old.UserName), Trim(d.Fields[field::Password].Text),
                d.SelectedLevel + 1};
  List.Replace(*index, r, Key);
  if (!SaveUsers()) {
    ShowError("Unable to write user file");
    return false;
  }
  Raise(TAccessNotifyKind::EditUser, r.UserName, r.Level, r.ProperName);
  return true;
}

bool TAccessControl::DeleteUser(const std::string& userName) {
  const std::string tag = "AccessControlDeleteUser";
  if (!Preamble(tag, true)) return false;
  const TMasterUnlock unlock{this};
  const auto index = UserToChange(tag, userName, "You do not have required access level to delete this user");
  if (!index) return false;
  const TUserRecord victim = List[*index].Record;
  OpenDialogs.insert(tag);
  const bool yes = Confirm("Delete user \"" + victim.UserName + "\" (" + victim.ProperName + ") ?");
  OpenDialogs.erase(tag);
  if (!yes) return false;
  // The index came from this same list since the reread under the lock, so it still names the
  // confirmed user.
  List.Delete(*index);
  if (!SaveUsers()) {
    ShowError("Unable to write user file");
    return false;
  }
  Raise(TAccessNotifyKind::DeleteUser, victim.UserName, victim.Level, victim.ProperName);
  return true;
}

TUserGrid TAccessControl::FillUserGrid() const {
  TUserGrid grid;
  int number = 0;
  for (std::size_t i = 0; i < List.Count(); ++i) {
    const TUserEntry& e = List[i];
    // Undecoded lines and users at or above the viewer's level are left out. The built-in account
    // at index 0 is shown only when its level is below the viewer's.
    if (!e.Decoded || e.Record.Level >= CurrentLevel) continue;
    // Rows are numbered from 1 over the shown users only, so the numbers need not match list
    // indices.
    grid.Rows.push_back({std::to_string(++number), AccessLevelName(e.Record.Level), e.Record.UserName,
                         e.Record.ProperName});
  }
  // A single placeholder row keeps the grid from being empty.
  if (grid.Rows.empty()) grid.Rows.push_back({"", "", "", kNoUsersVisible});
  return grid;
}

}  // namespace qvs
