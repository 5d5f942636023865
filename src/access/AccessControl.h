#pragma once
// Access control: the user list, the current user and level, the access files, the password rules,
// the idle log-out, and the operations that log in and manage users through TAccessControlUI.
//
// Every change and every debug text goes out through one notification hook. The user list lives in
// a master file that several workstations may share and in a local copy per user; the local copy
// serves when the master holds no users or cannot be read, and is brought up to date at close.

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "access/AccessDialogs.h"
#include "access/AccessFiles.h"
#include "access/AccessLevels.h"
#include "access/PasswordRules.h"
#include "access/UserRecord.h"

namespace qvs {

// One item of the user list: the stored line and, when it decodes, the record it holds. A line that
// does not decode is kept (so a save writes it back unchanged) but is nobody: it cannot log in and
// is not shown.
struct TUserEntry {
  std::string Line;  // empty for the built-in account, which is never written
  bool Decoded = false;
  TUserRecord Record;
  TRecordDecodeOutcome Outcome = TRecordDecodeOutcome::OK;
};

class TUserNameList {
 public:
  std::size_t Count() const { return Items.size(); }
  const TUserEntry& operator[](std::size_t i) const { return Items.at(i); }
  void Clear() { Items.clear(); }
  // Decodes the lines of a file and appends them (several at a time on machines with more cores).
  void AppendLines(const std::vector<std::string>& lines, const std::string& key);
  void InsertBuiltIn();
  // Appends or replaces a record; the record is encoded into a fresh line.
  void Append(const TUserRecord& record, const std::string& key);
  void Replace(std::size_t index, const TUserRecord& record, const std::string& key);
  void Delete(std::size_t index);
  // The first decoded item whose user name equals the name, both trimmed, letter case ignored; -1.
  int Find(const std::string& userName) const;
  // The lines a file holds: every item but the built-in account at position 0.
  std::vector<std::string> FileLines() const;

 private:
  std::vector<TUserEntry> Items;
};

// The kinds of notification, with the numbers and names the main window knows them by.
enum class TAccessNotifyKind : int {
  Login = 0,
  LoginFail = 1,
  Logout = 2,
  Relegate = 3,
  NewUser = 4,
  EditUser = 5,
  DeleteUser = 6,
  ChangePassword = 7,
  Debug = 8,
};
// "Login", "Login Fail", "Logout", "Relegate", "New User", "Edit User", "Delete User",
// "Change Password", "Debug".
std::string AccessNotifyKindName(TAccessNotifyKind kind);

struct TAccessNotification {
  TAccessNotifyKind Kind = TAccessNotifyKind::Debug;
  std::string Text;        // Debug: the debug text; user changes: the operator's displayed user name
  std::string UserName;    // see the kinds: the displayed user name, or the user acted on
  TAccessLevel Level = 0;
  std::string ProperName;
};
using TAccessNotifyHook = std::function<void(const TAccessNotification&)>;

// The user grid as a table: the header row and one row per visible user.
struct TUserGrid {
  std::array<std::string, 4> Header{" #", " Access Level", " User Name", " Name"};
  std::vector<std::array<std::string, 4>> Rows;  // one empty row with the note when nobody is visible
};
inline constexpr const char* kNoUsersVisible = " No users visible at this access level";
// The four column widths of the setting "AccessColWidths" (numbers separated by blanks); missing or
// unreadable numbers take the defaults 32, 120, 140, 220.
std::array<int, 4> UserGridColumnWidths(const std::string& setting);

// Help topic of the login that the Access tab and the status bar open.
inline constexpr int kAccessLoginHelpTopic = 1796;

class TAccessControl {
 public:
  explicit TAccessControl(TAccessControlUI* ui = nullptr, TIdleTimeSource* idle = nullptr);
  ~TAccessControl();
  TAccessControl(const TAccessControl&) = delete;
  TAccessControl& operator=(const TAccessControl&) = delete;

  void SetUI(TAccessControlUI* ui) { UI = ui; }
  void SetIdleTimeSource(TIdleTimeSource* idle) { Idle = idle; }
  void SetNotify(TAccessNotifyHook hook) { Notify = std::move(hook); }

  // Settings and state.
  void SetMasterFile(const std::string& path);
  void SetLocalFile(const std::string& path);
  void SetLevel(TAccessLevel level);
  void SetHideUserNames(bool hide);
  void SetPasswordRules(int letters, int digits, int specials, int minimumLength);
  void SetTimeout(double minutes);
  // Whether reading creates missing access files (as the program does at start-up); a command that
  // only checks a login leaves a workstation's folders alone.
  void SetCreateMissingFiles(bool create) { CreateMissing = create; }

  // Queries.
  TAccessLevel Level() const { return CurrentLevel; }
  std::string CurrentProperName() const;  // "No user logged in" when nobody is
  std::string DisplayedUserName() const;  // "---" hidden, "--Top--" above level 4, else the user name
  bool LoggedIn() const { return IsLoggedIn(CurrentLevel); }
  bool SupervisorOrHigher() const { return IsSupervisorOrHigher(CurrentLevel); }
  bool AdministratorOrHigher() const { return IsAdministratorOrHigher(CurrentLevel); }
  bool Top() const { return IsTop(CurrentLevel); }
  const TUserNameList& Users() const { return List; }
  // Whether the list holds users besides the built-in account (decoded ones).
  bool HasUsers() const;
  const std::string& MasterFile() const { return MasterPath; }
  const std::string& LocalFile() const { return LocalPath; }
  const TPasswordRules& PasswordRules() const { return Rules; }
  double TimeoutDays() const { return Timeout; }
  double LastIdleDays() const { return LastIdle; }

  // Users and files.
  bool ReadUsers();
  bool SaveUsers();
  void UpdateCheck();
  // Locks the master file; the outcome says whether another holds it.
  TAccessFileLock::TOutcome LockMaster();
  void UnlockMaster();
  bool MasterUnlocked();
  // Why the last save failed on a file ("" when both were written or not set).
  const std::string& LastSaveProblem() const { return SaveProblem; }

  // Operations; each returns whether it changed something.
  bool Login(int helpTopic = kAccessLoginHelpTopic);
  bool Logout();
  bool Authenticate(const std::string& userName, const std::string& password);
  bool ChangePassword();
  bool CreateNewUser();
  bool EditUser(const std::string& userName = "");
  bool DeleteUser(const std::string& userName = "");
  bool CheckTimeout();
  bool RequireLevel(TAccessLevel level);
  TUserGrid FillUserGrid() const;
  // Shows the first broken password rule as an error and gives false; true when the password passes.
  bool CheckPassword(const std::string& password);

 private:
  bool IsSet(const std::string& path) const;
  bool TestSet(const std::string& operation, bool master);
  bool TestExists(const std::string& operation, bool master);
  void Debug(const std::string& text);
  void Raise(TAccessNotifyKind kind, const std::string& userName, TAccessLevel level, const std::string& properName);
  int Present(TAccessDialog& dialog, const std::function<bool(TAccessDialog&)>& validate,
              const std::function<bool()>& tick);
  void ShowError(const std::string& text, int helpTopic = 0);
  bool Confirm(const std::string& text);
  bool Preamble(const std::string& operation, bool needsSupervisor);
  bool UserDialog(TAccessDialog& dialog);
  std::optional<std::string> GetUserName();
  std::optional<std::size_t> UserToChange(const std::string& tag, const std::string& userName,
                                          const std::string& deniedMessage);
  int CurrentIndex() const;

  TAccessControlUI* UI;
  TIdleTimeSource* Idle;
  TAccessNotifyHook Notify;
  std::string Key;
  TUserNameList List;
  // The user logged in (its password not kept here); found in the list again by user name.
  std::optional<TUserRecord> Current;
  TAccessLevel CurrentLevel = kLevelLowest;
  bool HideUserNames = false;
  std::string MasterPath, LocalPath;
  TAccessFileLock MasterLock;
  TPasswordRules Rules;
  double Timeout = 15.0 / 1440.0;
  double LastIdle = 0;
  std::set<std::string> OpenDialogs;
  std::string SaveProblem;
  bool CreateMissing = true;
};

}  // namespace qvs
