// qvs-cli users: list, create, edit and delete the workstation's users and change one's own
// password, with the same rules, checks and messages as the desktop program's dialogs.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <ostream>

#include "access/AccessControl.h"
#include "cli/CliAccess.h"
#include "cli/Commands.h"
#include "core/TextForms.h"

namespace qvs::cli {
namespace {

// Registers the list, create, edit, delete and passwd subcommands under 'users'; each gets its own
// TUsersOptions filled by the parser and a callback that runs RunUsers. RunUsers prepares the
// access files, or without --user lets StartWithoutUser log in as the built-in account so the
// first user can be created. It then installs a TCommandLineUI on the access control, calls the
// matching access-control operation and removes the UI again in finish. TCommandLineUI fills each
// dialog from the options and environment, checks it once and records an exit status for every
// message it is shown, which finish returns when nothing changed.
const char* const kGroupText = R"(Users log in with a user name and a password; their access level decides what they may do:
Operator (open projects, run), Supervisor (also change projects and settings, manage Operators),
Administrator (also the access settings: master file, time-out, hidden user names, password rules),
Diagnostics. A user can give other users only levels below its own, and can edit or delete only
users below its own level. Every command here needs --user NAME (before 'users').

The users live in a master access file that workstations may share (the setting
AccessMasterPasswordFile, by default /var/lib/Kestova/Master.acf) and in a local copy
(~/.local/share/Kestova/Local.acf); QVS_ACCESS_MASTER and QVS_ACCESS_LOCAL name other files. A change
is saved to both. While one workstation changes users, the others get "User file is in use elsewhere".

Passwords are never arguments: the password of --user comes from QVS_PASSWORD, a new password from
QVS_NEW_PASSWORD; otherwise both are read from standard input (asked for without echo on a terminal,
else one line each, the --user password first).

A workstation without users runs every command for anyone. Its first user is created without
--user: 'qvs-cli users create NAME --name TEXT' makes an Administrator (or, with --level, a
Diagnostics user), who then creates the others. From then on every command here needs --user.)";

const char* const kExitStatusText =
    "Exit status: 0 done; 1 bad options; 3 an entry was refused (a password rule, a blank, a name in use\n"
    "or not found, not confirmed); 4 the user files could not be read, written or locked (in use\n"
    "elsewhere); 77 not logged in or not permitted.";

// These extend the shared exit statuses with the values 3 and 4 that kExitStatusText lists.
constexpr int kExitRefused = 3;
constexpr int kExitFiles = 4;

// Messages that mean the operator may not do this, and those about the files.
bool IsPermissionMessage(const std::string& text) {
  // Matching is on the exact text, so a message worded any other way falls through to
  // kExitRefused; only the access-level message is matched by its prefix (rfind at position 0).
  return text == "No user logged in" || text == "Supervisor access required" || text == "Access Denied" ||
         text.rfind("You do not have required access level", 0) == 0 || text == "Unknown username or password";
}
bool IsFileMessage(const std::string& text) {
  return text == "Unable to read user file" || text == "Unable to write user file" ||
         text == "User file is in use elsewhere. Please try again later.";
}

// One instance per subcommand, bound to its options by the parser; RunUsers takes it by value, so
// StartWithoutUser's default for Level changes only that run's copy.
struct TUsersOptions {
  std::string UserName;  // the user acted on
  std::string Name;      // --name
  std::string Level;     // --level
  bool NewPassword = false;
  bool Yes = false;
  bool Debug = false;
};

// Answers the dialogs of access control from the command's options, once: a check that fails is
// printed and ends the command (there is nobody to correct the entry).
class TCommandLineUI : public TAccessControlUI {
 public:
  // Keeps references to io, access and the options, so it must not outlive them; RunUsers keeps it
  // on its stack and clears the access control's UI in finish before returning.
  TCommandLineUI(TCommandIO& io, TCliAccess& access, const TUsersOptions& o, std::string path)
      : IO(io), Access(access), Options(o), Path(std::move(path)) {}

  // Set by NewPassword, by a refused --level, by a confirmation that cannot be asked and by the
  // first other message; later messages do not overwrite a status already set.
  int Status = kExitOK;

  int ShowDialog(TAccessDialog& dialog, const std::function<bool(TAccessDialog&)>& validate,
                 const std::function<bool()>&) override {
    switch (dialog.Kind) {
      case TAccessDialogKind::Login:
      // There is nobody to type into these dialogs, so they are cancelled; the login for --user
      // happens before this UI is installed.
      case TAccessDialogKind::GetUserName: return kModalCancel;
      case TAccessDialogKind::ChangePassword: {
        const auto fresh = NewPassword(Access.UserName);
        if (!fresh) return kModalCancel;
        dialog.Fields[field::CurrentPassword].Text = CurrentPassword;
        dialog.Fields[field::NewPassword].Text = fresh->first;
        dialog.Fields[field::ConfirmNewPassword].Text = fresh->second;
        break;
      }
      case TAccessDialogKind::UserDetails: {
        // A disabled user-name field is taken as the edit dialog for an existing user; an enabled
        // one as creating a new user.
        const bool editing = !dialog.Fields[field::UserName].Enabled;
        // On create the name is always written from --name; on edit only when --name is given, so
        // the old name stays otherwise.
        if (!Options.Name.empty() || !editing) dialog.Fields[field::Name].Text = Options.Name;
        if (!editing) dialog.Fields[field::UserName].Text = Options.UserName;
        if (!Options.Level.empty()) {
          const TAccessLevel level = AccessLevelFromName(Options.Level);
          const auto at = std::find(dialog.Levels.begin(), dialog.Levels.end(), AccessLevelName(level));
          // A negative level means the name was not recognised; a known level is also refused when
          // the dialog does not offer it, e.g. --level Supervisor with only Operator offered
          // prints "levels you may give: Operator" and ends with status 3.
          if (level < 0 || at == dialog.Levels.end()) {
            std::string offered;
            for (const auto& l : dialog.Levels) offered += (offered.empty() ? "" : ", ") + l;
            IO.Err << Path << ": the level \"" << Options.Level << "\" cannot be given here; levels you may give: "
                   << (offered.empty() ? "none" : offered) << "\n";
            Status = kExitRefused;
            return kModalCancel;
          }
          // SelectedLevel is an index into the offered list: with Operator and Supervisor offered,
          // --level Supervisor selects 1.
          dialog.SelectedLevel = static_cast<int>(at - dialog.Levels.begin());
        }
        // A new user always needs a password; an existing one only with --password, and the prompt
        // then names the user from the dialog's fixed field.
        if (!editing || Options.NewPassword) {
          const auto fresh = NewPassword(editing ? dialog.Fields[field::UserName].Text : Options.UserName);
          if (!fresh) return kModalCancel;
          dialog.Fields[field::Password].Text = fresh->first;
          dialog.Fields[field::Confirm].Text = fresh->second;
        }
        break;
      }
    }
    // The dialog's own check runs once; a failure cancels instead of asking again, since the
    // answers could not change.
    return validate(dialog) ? kModalOk : kModalCancel;
  }

  int ShowMessage(const TAccessMessage& message, const std::function<bool()>&) override {
    // Confirmations are accepted by --yes, refused with status 1 when input is not a terminal, and
    // otherwise asked; only y, Y or yes in any case count as yes, while end of input or any other
    // answer is No.
    if (message.Kind == TAccessMessageKind::Confirmation) {
      if (Options.Yes) return kModalYes;
      if (!Access.InputIsTerminal()) {
        IO.Err << Path << ": " << message.Text << " Give --yes to confirm.\n";
        Status = kExitUsage;
        return kModalCancel;
      }
      const auto answer = Access.ReadAnswer(IO, message.Text + " [y/N] ");
      return answer && (Trim(*answer) == "y" || Trim(*answer) == "Y" || SameText(Trim(*answer), "yes")) ? kModalYes
                                                                                                        : kModalNo;
    }
    // Every other message is printed and, if nothing was recorded yet, mapped: "Access Denied"
    // gives 77, "Unable to write user file" gives 4, and anything else, such as a failed password
    // rule, gives 3.
    IO.Err << Path << ": " << message.Text << "\n";
    if (Status == kExitOK)
      Status = IsPermissionMessage(message.Text) ? kExitNotPermitted
               : IsFileMessage(message.Text)     ? kExitFiles
                                                 : kExitRefused;
    return kModalCancel;
  }

  // Beeps have no meaning on the command line and are dropped.
  void Beep(int, int) override {}

  // Filled only by the passwd action, from the password --user logged in with; empty for the other
  // actions.
  std::string CurrentPassword;

 private:
  // The new password and its confirmation: QVS_NEW_PASSWORD (both), or asked for twice on a
  // terminal, or one line of standard input (both).
  std::optional<std::pair<std::string, std::string>> NewPassword(const std::string& forUser) {
    // The environment value fills both the password and its confirmation, so the two always match.
    if (auto p = Access.Env("QVS_NEW_PASSWORD")) return std::make_pair(*p, *p);
    const auto first = Access.ReadSecret(IO, "New password for " + forUser + ": ");
    // No password available at all ends the command with the usage status 1.
    if (!first) {
      IO.Err << Path << ": no new password (set QVS_NEW_PASSWORD or give it on standard input)\n";
      Status = kExitUsage;
      return std::nullopt;
    }
    // Without a terminal only one line is read, and it is used for both fields.
    if (!Access.InputIsTerminal()) return std::make_pair(*first, *first);
    const auto again = Access.ReadSecret(IO, "Confirm: ");
    // On a terminal a missing confirmation becomes an empty string, leaving the mismatch to the
    // dialog's check.
    return std::make_pair(*first, again.value_or(""));
  }

  TCommandIO& IO;
  TCliAccess& Access;
  const TUsersOptions& Options;
  std::string Path;
};

// The subcommand each callback passes to RunUsers.
enum class TUsersAction { List, Create, Edit, Delete, Passwd };

// Without --user: only the first user of a workstation that has none (not even lines that do not
// decode) may be created, and only at a level that can manage the others. The creation then runs
// as the built-in account. kExitOK to go on, or the exit status.
int StartWithoutUser(TUsersAction action, TUsersOptions& o, TCommandIO& io, TCliAccess& access,
                     const std::string& path) {
  const bool create = action == TUsersAction::Create;
  if (const int status = access.Prepare(io, path, create); status != kExitOK) return status;
  // A count above one is treated as a workstation that already has users, which needs --user.
  if (access.Control.Users().Count() > 1) {
    io.Err << path << ": No user logged in (give --user NAME before 'users')\n";
    return kExitNotPermitted;
  }
  if (!create) {
    io.Err << path << ": this workstation has no users yet; 'qvs-cli users create NAME --name TEXT' creates the "
           << "first one, an Administrator\n";
    return kExitNotPermitted;
  }
  // Without --level the first user becomes an Administrator; an explicit Operator or Supervisor is
  // refused with status 3.
  if (o.Level.empty()) o.Level = AccessLevelName(kLevelAdministrator);
  const TAccessLevel level = AccessLevelFromName(o.Level);
  if (level != kLevelAdministrator && level != kLevelDiagnostics) {
    io.Err << path << ": the first user must be an Administrator or Diagnostics, who can then create the others\n";
    return kExitRefused;
  }
  // The built-in account's name stays out of the --debug lines.
  const std::size_t debugLines = access.DebugLines.size();
  const TUserRecord builtIn = BuiltInAccount();
  const bool in = access.Control.Authenticate(builtIn.UserName, builtIn.Password);
  access.DebugLines.resize(debugLines);
  // A failed built-in login ends with kExitFailed before any UI is installed.
  return in ? kExitOK : kExitFailed;
}

int RunUsers(TUsersAction action, TUsersOptions o, TCommandIO& io, const std::string& path) {
  if (!io.Access) return kExitFailed;
  TCliAccess& access = *io.Access;
  // An empty user name means no --user was given on the command line.
  const bool firstUser = access.UserName.empty();
  if (firstUser) {
    if (const int status = StartWithoutUser(action, o, io, access, path); status != kExitOK) return status;
  } else if (const int status = access.Prepare(io, path, true); status != kExitOK) {
    return status;
  }
  TCommandLineUI ui(io, access, o, path);
  access.Control.SetUI(&ui);
  // Unsets the UI, prints the debug lines on request and maps the result: an unchanged result
  // returns the UI's status, or 3 when the UI recorded none (e.g. a confirmation answered No); a
  // change returns 0 even when the save reported a problem, which is printed as a warning.
  auto finish = [&](bool changed) {
    access.Control.SetUI(nullptr);
    if (o.Debug)
      for (const auto& line : access.DebugLines) io.Err << "ACCESS    : " << line << "\n";
    if (!changed) return ui.Status != kExitOK ? ui.Status : kExitRefused;
    if (!access.Control.LastSaveProblem().empty())
      io.Err << path << ": warning: " << access.Control.LastSaveProblem() << "\n";
    return kExitOK;
  };

  switch (action) {
    case TUsersAction::List: {
      // Listing shows no dialogs, so the UI is removed before the grid is filled.
      access.Control.SetUI(nullptr);
      const TUserGrid grid = access.Control.FillUserGrid();
      // Column widths are the widest of the trimmed header and the cells; the last column is not
      // padded and trailing spaces are trimmed, so a header "No." over cells "1" and "12" is three
      // wide.
      std::size_t width[4] = {};
      for (int c = 0; c < 4; ++c) width[c] = Trim(grid.Header[c]).size();
      for (const auto& row : grid.Rows)
        for (int c = 0; c < 4; ++c) width[c] = std::max(width[c], row[c].size());
      auto print = [&](const std::array<std::string, 4>& row) {
        std::string line;
        for (int c = 0; c < 4; ++c) {
          std::string cell = row[c];
          if (c < 3) cell.resize(std::max(cell.size(), width[c]), ' ');
          line += (c ? "  " : "") + cell;
        }
        io.Out << TrimRight(line) << "\n";
      };
      std::array<std::string, 4> header;
      for (int c = 0; c < 4; ++c) header[c] = Trim(grid.Header[c]);
      print(header);
      // A single row holding kNoUsersVisible in its last column is a notice, printed trimmed on
      // its own line under the header.
      if (grid.Rows.size() == 1 && grid.Rows[0][3] == kNoUsersVisible) {
        io.Out << Trim(kNoUsersVisible) << "\n";
      } else {
        for (const auto& row : grid.Rows) print(row);
      }
      return finish(true);
    }
    case TUsersAction::Create: {
      const bool created = access.Control.CreateNewUser();
      // The built-in account is logged out whether or not the creation succeeded.
      if (firstUser) access.Control.Logout();
      const int status = finish(created);
      // o.Level here holds the default StartWithoutUser filled in, since it works on this same
      // copy.
      if (created && firstUser)
        io.Out << "Created the first user of this workstation, " << o.UserName << " (" << o.Level
               << "). From now on commands that change something need --user.\n";
      return status;
    }
    case TUsersAction::Edit:
      // EUsage is caught by RunCommandLine and ends with status 1 and a help hint.
      if (o.Name.empty() && o.Level.empty() && !o.NewPassword)
        throw EUsage("nothing to change: give --name, --level or --password");
      return finish(access.Control.EditUser(o.UserName));
    case TUsersAction::Delete: return finish(access.Control.DeleteUser(o.UserName));
    case TUsersAction::Passwd:
      // The password --user logged in with is the current password.
      ui.CurrentPassword = access.LoginPassword;
      // The ChangePassword dialog then gets this password as the current one and the new one from
      // NewPassword.
      return finish(access.Control.ChangePassword());
  }
  return kExitFailed;
}

}  // namespace

void AddUsersCommand(CLI::App& cli, TCommandIO& io) {
  CLI::App* users = AddCommand(cli, "users", "list and manage the users who may log in", kGroupText, "");
  // Zero subcommands is allowed by the parser; 'users' alone then has no action and RunCommandLine
  // answers "which command?".
  users->require_subcommand(0, 1);
  auto add = [&](const std::string& name, const std::string& summary, const std::string& text, TUsersAction action,
                 const std::function<void(CLI::App&, TUsersOptions&)>& options) {
    // Shared so the options the parser binds into stay alive until the callback, which holds a
    // copy of the pointer.
    auto o = std::make_shared<TUsersOptions>();
    CLI::App* c = AddCommand(*users, name, summary, text, kExitStatusText);
    options(*c, *o);
    c->add_flag("--debug", o->Debug, "show the access control debug lines on standard error");
    // Prefixes every message the command prints.
    const std::string path = "qvs-cli users " + name;
    // io is captured by reference and must outlive the parsed command line.
    SetAction(*c, io, [o, &io, action, path] { return RunUsers(action, *o, io, path); });
  };
  add("list", "list the users below your own level",
      "Lists the users whose level is below the level of the user logged in: number, level, user name and name.",
      TUsersAction::List, [](CLI::App&, TUsersOptions&) {});
  add("create", "create a user",
      "Creates a user with a level below your own (Supervisor or higher needed). The new user's password\n"
      "comes from QVS_NEW_PASSWORD or standard input and must pass the workstation's password rules.\n"
      "On a workstation without users, the first user is created without --user: an Administrator\n"
      "(the default then) or a Diagnostics user.",
      TUsersAction::Create, [](CLI::App& c, TUsersOptions& o) {
        c.add_option("USERNAME", o.UserName, "the user name to log in with")->required();
        // The parser rejects create without --name before RunUsers runs.
        c.add_option("--name", o.Name, "the user's full name")->required()->type_name("TEXT");
        c.add_option("--level", o.Level,
                     "Operator (the default; Administrator for the first user), Supervisor, Administrator or Diagnostics")
            ->type_name("LEVEL");
      });
  add("edit", "change a user's name, level or password",
      "Changes the name, the level or (with --password, the new one from QVS_NEW_PASSWORD or standard\n"
      "input) the password of a user below your own level. The user name stays.",
      TUsersAction::Edit, [](CLI::App& c, TUsersOptions& o) {
        c.add_option("USERNAME", o.UserName, "the user to change")->required();
        c.add_option("--name", o.Name, "the new full name")->type_name("TEXT");
        c.add_option("--level", o.Level, "the new level")->type_name("LEVEL");
        // Without this flag, edit leaves the password as it is and asks for no new one.
        c.add_flag("--password", o.NewPassword, "set a new password");
      });
  add("delete", "delete a user",
      "Deletes a user below your own level, after asking (or at once with --yes).", TUsersAction::Delete,
      [](CLI::App& c, TUsersOptions& o) {
        c.add_option("USERNAME", o.UserName, "the user to delete")->required();
        // Only delete takes --yes; the other subcommands leave Yes false, so a confirmation there
        // is asked on a terminal or refused.
        c.add_flag("-y,--yes", o.Yes, "delete without asking");
      });
  add("passwd", "change your own password",
      "Changes the password of the user logged in; the new one comes from QVS_NEW_PASSWORD or standard\n"
      "input and must pass the workstation's password rules.",
      TUsersAction::Passwd, [](CLI::App&, TUsersOptions&) {});
}

}  // namespace qvs::cli
