#pragma once
// What access control asks of a window system: its dialogs, its message box, a beep, and the idle
// time of the session. The desktop program shows real windows; the command line and the tests
// answer from what they were given.

#include <functional>
#include <string>
#include <vector>

namespace qvs {

// Modal results, with the platform's numbers.
enum TModalResult : int {
  kModalNone = 0,
  kModalOk = 1,
  kModalCancel = 2,
  kModalAbort = 3,
  kModalRetry = 4,
  kModalIgnore = 5,
  kModalYes = 6,
  kModalNo = 7,
  kModalAll = 8,
  kModalNoToAll = 9,
  kModalYesToAll = 10,
};
// "None", "Ok", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No", "All", "No to all", "Yes to all";
// any other value as its number.
std::string ModalResultName(int result);

// One edit box of a dialog.
struct TAccessField {
  std::string Caption;
  std::string Text;
  bool Masked = false;  // shown as "*" characters
  bool Enabled = true;
};

enum class TAccessDialogKind {
  Login,           // "User Name", "Password"
  GetUserName,     // "User Name"
  ChangePassword,  // "Current Password", "New Password", "Confirm"
  UserDetails,     // "Name", "User Name", "Password", "Confirm" and the "Access Level" list
};

// Field positions of the dialogs.
namespace field {
inline constexpr int LoginUserName = 0, LoginPassword = 1;
inline constexpr int GetUserName = 0;
inline constexpr int CurrentPassword = 0, NewPassword = 1, ConfirmNewPassword = 2;
inline constexpr int Name = 0, UserName = 1, Password = 2, Confirm = 3;
}  // namespace field

struct TAccessDialog {
  TAccessDialogKind Kind = TAccessDialogKind::Login;
  std::string Tag;      // the operation's name, for the debug line after it closes
  std::string Caption;  // the window caption
  std::vector<TAccessField> Fields;
  std::vector<std::string> Levels;  // "Access Level" entries (UserDetails only)
  int SelectedLevel = 0;            // index into Levels
  int HelpTopic = 0;                // 0: no Help button
};

enum class TAccessMessageKind { Error, Confirmation };

// The error or confirmation box: caption, icon and the visible buttons in the order they stand.
struct TAccessMessage {
  TAccessMessageKind Kind = TAccessMessageKind::Error;
  std::string Caption;               // "Error" or "Confirm"
  std::string Text;
  int HelpTopic = 0;
  std::vector<std::string> Buttons;  // in the order Yes, No, OK, Cancel, Help; 16 pixels apart, centred
};
TAccessMessage MakeAccessMessage(TAccessMessageKind kind, const std::string& text, int helpTopic);

class TAccessControlUI {
 public:
  virtual ~TAccessControlUI() = default;

  // Shows the dialog modally and returns its modal result. OK (or Enter) calls `validate` with the
  // fields as entered; the dialog closes with kModalOk only when it returns true and stays open
  // otherwise. Cancel and Esc close it with kModalCancel. While it is open, `tick` is called once a
  // second, and the dialog closes with kModalCancel when it returns true.
  virtual int ShowDialog(TAccessDialog& dialog, const std::function<bool(TAccessDialog&)>& validate,
                         const std::function<bool()>& tick) = 0;
  // Shows the error or confirmation box modally and returns its modal result (Enter and Esc close
  // it with kModalCancel). `tick` as for dialogs.
  virtual int ShowMessage(const TAccessMessage& message, const std::function<bool()>& tick) = 0;
  virtual void Beep(int frequency, int milliseconds) = 0;
  // Opens the help at a topic (the Help button, F1).
  virtual void ShowHelp(int /*topic*/) {}
};

// The time since the last keyboard or mouse input to the session, in days.
class TIdleTimeSource {
 public:
  virtual ~TIdleTimeSource() = default;
  virtual double IdleDays() = 0;
};

}  // namespace qvs
