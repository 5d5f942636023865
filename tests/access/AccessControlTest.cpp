// Access control: logging in and out, the idle log-out, the level rules of user management, the
// dialogs' checks and messages (answered by a script), and the user grid.
#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptedAccessUI.h"
#include "TempFolder.h"
#include "access/AccessControl.h"
#include "access/AccessFiles.h"

namespace qvs {
namespace {

using test::Submit;
using test::TFakeIdle;
using test::TNotifications;
using test::TScriptedAccessUI;

// Users of the fixture's master file (passwords pass the rules 8, 4, 2, 2).
const TUserRecord kAdmin{"Alice Admin", "alice", "alic12!!", kLevelAdministrator};
// A second administrator, so that one administrator can be refused editing or deleting another.
const TUserRecord kAdmin2{"Arthur Admin", "arthur", "arth12!!", kLevelAdministrator};
const TUserRecord kSupervisor{"Sam Super", "sam", "samm12!!", kLevelSupervisor};
const TUserRecord kOperator{"Olga Op", "olga", "olga12!!", kLevelOperator};
const TUserRecord kOperator2{"Oscar Op", "oscar", "osca12!!", kLevelOperator};
// Logged in, this user sees all five others in the grid, and an administrator may not edit or
// delete it.
const TUserRecord kDiagnostics{"Dora Diag", "dora", "dora12!!", kLevelDiagnostics};

// Encodes each record as one access-file line, in the given order.
std::vector<std::string> Lines(const std::vector<TUserRecord>& users) {
  std::vector<std::string> lines;
  for (const auto& u : users) lines.push_back(EncodeUserRecord(u));
  return lines;
}

std::vector<TUserRecord> UsersInFile(const std::string& path) {
  std::vector<TUserRecord> users;
  // Keeps only each decoded Record, so tests compare users and counts as the file holds them after
  // a save.
  for (const auto& line : ReadAccessFileLines(path).Lines) users.push_back(DecodeUserRecord(line).Record);
  return users;
}

class AccessControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Master = Folder.File("shared/Master.acf");
    Local = Folder.File("local/Local.acf");
    // The local file is not created here; CreateNewUser later writes all seven users to it.
    ASSERT_EQ(CreateEmptyAccessFile(Master), "");
    ASSERT_EQ(WriteAccessFileLines(Master, Lines({kAdmin, kAdmin2, kSupervisor, kOperator, kOperator2, kDiagnostics})),
              "");
    Access.SetNotify(Notes.Hook());
    Access.SetMasterFile(Master);
    Access.SetLocalFile(Local);
    // The refusal messages later show two of these rules: at least 8 characters and at least 2
    // special characters.
    Access.SetPasswordRules(4, 2, 2, 8);
    Access.SetTimeout(15);
    // Reads the six users once the files and rules are set.
    ASSERT_TRUE(Access.ReadUsers());
  }

  // An ASSERT failure inside this helper returns only from the helper; the calling test carries
  // on.
  void LogIn(const TUserRecord& u) { ASSERT_TRUE(Access.Authenticate(u.UserName, u.Password)); }

  test::TTempFolder Folder;
  std::string Master, Local;
  TScriptedAccessUI UI;
  TFakeIdle Idle;
  TNotifications Notes;
  // Declared after UI and Idle, so both exist before Access is built with pointers to them.
  TAccessControl Access{&UI, &Idle};
};

// Matching ignores letter case and surrounding blanks in both boxes, and the displayed name is the
// stored one, not what was typed.
TEST_F(AccessControlTest, AuthenticateIgnoresCaseAndSurroundingBlanks) {
  const std::pair<std::string, std::string> accepted[] = {
      {"alice", "alic12!!"}, {"ALICE", "alic12!!"}, {"  Alice ", "ALIC12!!"}, {"alice", "  alic12!!  "}};
  for (const auto& [name, password] : accepted) {
    EXPECT_TRUE(Access.Authenticate(name, password)) << name;
    EXPECT_EQ(Access.Level(), kLevelAdministrator);
    EXPECT_EQ(Access.DisplayedUserName(), "alice");
    EXPECT_EQ(Access.CurrentProperName(), "Alice Admin");
  }
  // The debug text keeps the name exactly as typed, blanks and capitals included.
  EXPECT_TRUE(Notes.HasDebug("Authenicate pass for user:   Alice "));
  const auto login = Notes.Changes().back();
  EXPECT_EQ(login.Kind, TAccessNotifyKind::Login);
  EXPECT_EQ(login.UserName, "alice");
  EXPECT_EQ(login.Level, kLevelAdministrator);
  EXPECT_EQ(login.ProperName, "Alice Admin");

  // A failed attempt leaves the user logged in.
  for (const auto& [name, password] : {std::pair<std::string, std::string>{"olga", "wrong"}, {"nobody", "olga12!!"},
                                       {"olga", ""}, {"", ""}}) {
    EXPECT_FALSE(Access.Authenticate(name, password)) << name;
    EXPECT_EQ(Access.Level(), kLevelAdministrator);
    EXPECT_EQ(Access.DisplayedUserName(), "alice");
    // Every failure, even with both boxes empty, sends LoginFail while the earlier login stays.
    EXPECT_EQ(Notes.Changes().back().Kind, TAccessNotifyKind::LoginFail);
  }
  EXPECT_TRUE(Notes.HasDebug("Authenicate fail for user: olga"));
}

// Without a login the displayed name is empty. Hiding shows "---", and the built-in account shows
// "--Top--" and sets Top().
TEST_F(AccessControlTest, DisplayedNamesFollowTheHideFlagAndTheLevel) {
  EXPECT_EQ(Access.DisplayedUserName(), "");
  EXPECT_EQ(Access.CurrentProperName(), "No user logged in");
  LogIn(kOperator);
  Access.SetHideUserNames(true);
  EXPECT_TRUE(Notes.HasDebug("Set access level hide: ON"));
  EXPECT_EQ(Access.DisplayedUserName(), "---");
  Access.SetHideUserNames(false);
  EXPECT_EQ(Access.DisplayedUserName(), "olga");
  const TUserRecord builtIn = BuiltInAccount();
  ASSERT_TRUE(Access.Authenticate(builtIn.UserName, builtIn.Password));
  EXPECT_EQ(Access.Level(), kLevelTop);
  EXPECT_EQ(Access.DisplayedUserName(), "--Top--");
  EXPECT_TRUE(Access.Top());
}

TEST_F(AccessControlTest, LoginDialogLogsInOutAndReportsFailures) {
  // Both boxes blank: log-out, and the login counts as done.
  LogIn(kOperator);
  // Both boxes blank logs the current user out; the Logout notification names that user and their
  // level.
  UI.Dialogs.push_back({Submit({{field::LoginUserName, "  "}, {field::LoginPassword, ""}})});
  EXPECT_TRUE(Access.Login(kAccessLoginHelpTopic));
  EXPECT_EQ(Access.Level(), kLevelLowest);
  EXPECT_EQ(Notes.Changes().back().Kind, TAccessNotifyKind::Logout);
  EXPECT_EQ(Notes.Changes().back().UserName, "olga");
  EXPECT_EQ(Notes.Changes().back().Level, kLevelOperator);

  // One dialog was shown, with a plain user-name box and a masked password box.
  ASSERT_EQ(UI.Shown.size(), 1u);
  const TAccessDialog& shown = UI.Shown[0];
  EXPECT_EQ(shown.Caption, "Enter User name and password");
  EXPECT_EQ(shown.HelpTopic, kAccessLoginHelpTopic);
  ASSERT_EQ(shown.Fields.size(), 2u);
  EXPECT_EQ(shown.Fields[0].Caption, "User Name");
  EXPECT_FALSE(shown.Fields[0].Masked);
  EXPECT_TRUE(shown.Fields[1].Masked);
  EXPECT_TRUE(Notes.HasDebug("(AccessControlLogin) Presented modal dialog, result = 1 (Ok)"));

  UI.Dialogs.push_back({Submit({{field::LoginUserName, "Sam"}, {field::LoginPassword, "SAMM12!!"}})});
  EXPECT_TRUE(Access.Login(kAccessLoginHelpTopic));
  EXPECT_EQ(Access.Level(), kLevelSupervisor);

  UI.Dialogs.push_back({Submit({{field::LoginUserName, "sam"}, {field::LoginPassword, "nope"}})});
  // The help topic passed to Login goes to the error box, which offers Cancel and Help; the
  // supervisor stays logged in.
  EXPECT_FALSE(Access.Login(1234));
  EXPECT_EQ(Access.Level(), kLevelSupervisor);
  ASSERT_FALSE(UI.Messages.empty());
  EXPECT_EQ(UI.Messages.back().Text, "Unknown username or password");
  EXPECT_EQ(UI.Messages.back().HelpTopic, 1234);
  EXPECT_EQ(UI.Messages.back().Caption, "Error");
  EXPECT_EQ(UI.Messages.back().Buttons, (std::vector<std::string>{"Cancel", "Help"}));
  EXPECT_TRUE(Notes.HasDebug("Show access error: Unknown username or password (1234)"));
  EXPECT_TRUE(Notes.HasDebug("() Presented modal dialog, result = 2 (Cancel)"));

  // Hidden user names are typed into a masked box.
  Access.SetHideUserNames(true);
  UI.Dialogs.push_back({test::CancelStep()});
  EXPECT_FALSE(Access.Login(kAccessLoginHelpTopic));
  EXPECT_TRUE(UI.Shown.back().Fields[0].Masked);
  EXPECT_TRUE(Notes.HasDebug("(AccessControlLogin) Presented modal dialog, result = 2 (Cancel)"));
}

// The step calls Login while the first dialog is open. The inner call returns false at once and
// beeps once with 1000 and 300. No second dialog appears.
TEST_F(AccessControlTest, SecondLoginWhileTheDialogIsOpenBeeps) {
  bool inner = true;
  UI.Dialogs.push_back({test::RunStep([&] { inner = Access.Login(kAccessLoginHelpTopic); }), test::CancelStep()});
  EXPECT_FALSE(Access.Login(kAccessLoginHelpTopic));
  EXPECT_FALSE(inner);
  EXPECT_EQ(UI.Beeps, (std::vector<std::pair<int, int>>{{1000, 300}}));
  EXPECT_EQ(UI.Shown.size(), 1u);
}

TEST_F(AccessControlTest, IdleTimeOutRelegatesAndClosesOpenDialogs) {
  Access.SetTimeout(1);
  LogIn(kSupervisor);
  // Idle.Days is in days, so 0.9/1440 is 0.9 minutes, under the 1-minute time-out.
  Idle.Days = 0.9 / 1440;
  EXPECT_FALSE(Access.CheckTimeout());
  EXPECT_EQ(Access.Level(), kLevelSupervisor);

  // 1.05 minutes passes the time-out: the user drops to the lowest level, and a Relegate
  // notification names them.
  Idle.Days = 1.05 / 1440;
  EXPECT_TRUE(Access.CheckTimeout());
  EXPECT_EQ(Access.Level(), kLevelLowest);
  EXPECT_EQ(Access.DisplayedUserName(), "");
  const auto relegate = Notes.Changes().back();
  EXPECT_EQ(relegate.Kind, TAccessNotifyKind::Relegate);
  EXPECT_EQ(relegate.UserName, "sam");
  EXPECT_EQ(relegate.Level, kLevelSupervisor);
  EXPECT_EQ(relegate.ProperName, "Sam Super");
  // Nobody is logged in: still a time-out, but nothing more to tell.
  const std::size_t changes = Notes.Changes().size();
  EXPECT_TRUE(Access.CheckTimeout());
  EXPECT_EQ(Notes.Changes().size(), changes);

  // A dialog that is open when the time-out comes closes as cancelled.
  Idle.Days = 0;
  LogIn(kSupervisor);
  // After three ticks the idle time jumps to 2 minutes. The next tick cancels the dialog before
  // the Submit step, so Validations stays 0.
  UI.Dialogs.push_back({test::Ticks(3), test::RunStep([&] { Idle.Days = 2.0 / 1440; }), test::Ticks(1),
                        Submit({{field::Name, "Never"}})});
  EXPECT_FALSE(Access.CreateNewUser());
  EXPECT_EQ(Access.Level(), kLevelLowest);
  EXPECT_EQ(UI.Validations, 0);
  EXPECT_TRUE(Notes.HasDebug("(AccessControlCreateNewUser) Presented modal dialog, result = 2 (Cancel)"));

  // The login dialog also closes after a minute without input, with a longer time-out.
  Access.SetTimeout(15);
  // 1.5 minutes is under the 15-minute time-out but over the login dialog's minute, so one tick
  // closes it before the Submit.
  Idle.Days = 1.5 / 1440;
  UI.Dialogs.push_back({test::Ticks(1), Submit({{field::LoginUserName, "sam"}, {field::LoginPassword, "samm12!!"}})});
  EXPECT_FALSE(Access.Login(kAccessLoginHelpTopic));
  EXPECT_EQ(Access.Level(), kLevelLowest);
}

TEST_F(AccessControlTest, UserGridShowsOnlyLevelsBelowTheOperator) {
  // Joins each grid row as number|level|user name|name for comparison.
  auto rows = [&] {
    std::vector<std::string> names;
    for (const auto& r : Access.FillUserGrid().Rows) names.push_back(r[0] + "|" + r[1] + "|" + r[2] + "|" + r[3]);
    return names;
  };
  // With nobody logged in, the grid has one row whose last cell is kNoUsersVisible.
  EXPECT_EQ(rows(), (std::vector<std::string>{"|||" + std::string(kNoUsersVisible)}));
  LogIn(kSupervisor);
  // A supervisor sees only the two operators, numbered from 1.
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|Operator|olga|Olga Op", "2|Operator|oscar|Oscar Op"}));
  // User names show in the grid even while they are hidden elsewhere.
  Access.SetHideUserNames(true);
  LogIn(kDiagnostics);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|Administrator|alice|Alice Admin", "2|Administrator|arthur|Arthur Admin",
                                              "3|Supervisor|sam|Sam Super", "4|Operator|olga|Olga Op",
                                              "5|Operator|oscar|Oscar Op"}));
  const TUserGrid grid = Access.FillUserGrid();
  EXPECT_EQ(grid.Header, (std::array<std::string, 4>{" #", " Access Level", " User Name", " Name"}));
  EXPECT_EQ(UserGridColumnWidths("40 100 150 300"), (std::array<int, 4>{40, 100, 150, 300}));
  // With "40 x" the first width is read and the other three come out 120, 140 and 220.
  EXPECT_EQ(UserGridColumnWidths("40 x"), (std::array<int, 4>{40, 120, 140, 220}));
}

TEST_F(AccessControlTest, UserManagementNeedsALoginAndASupervisor) {
  EXPECT_FALSE(Access.CreateNewUser());
  EXPECT_FALSE(Access.ChangePassword());
  LogIn(kOperator);
  EXPECT_FALSE(Access.CreateNewUser());
  EXPECT_FALSE(Access.EditUser("oscar"));
  EXPECT_FALSE(Access.DeleteUser("oscar"));
  // No dialog opens. Without a login both actions are refused, and the operator gets "Supervisor
  // access required" three times.
  EXPECT_EQ(UI.MessageTexts(), (std::vector<std::string>{"No user logged in", "No user logged in",
                                                         "Supervisor access required", "Supervisor access required",
                                                         "Supervisor access required"}));
  EXPECT_TRUE(UI.Shown.empty());
}

TEST_F(AccessControlTest, CreateUserChecksEntriesInOrderAndOffersLevelsBelowTheCreator) {
  LogIn(kSupervisor);
  using F = std::map<int, std::string>;
  // Entries with surrounding blanks and a confirmation in other case; each refusal changes one or
  // two of them.
  const F good{{field::Name, " Nina New "}, {field::UserName, " nina "}, {field::Password, " nina12!! "},
               {field::Confirm, "NINA12!!"}};
  auto with = [&](F changes) {
    F f = good;
    for (auto& [k, v] : changes) f[k] = v;
    return f;
  };
  // The refusals in the order the dialog checks them. A 190-character name pushes the stored
  // length to 206, over the 203 allowed.
  const std::pair<F, std::string> refusals[] = {
      {with({{field::Name, "  "}}), "Name cannot be blank"},
      {with({{field::UserName, ""}}), "Username cannot be blank"},
      {with({{field::Password, " "}, {field::Confirm, " "}}), "Password cannot be blank"},
      {with({{field::Confirm, "nina12!?"}}), "Password not confirmed correctly"},
      {with({{field::Password, "nina1!!"}, {field::Confirm, "nina1!!"}}), "Password must be at least 8 characters"},
      {with({{field::Name, std::string(190, 'n')}}),
       "Name, user name and password are too long together (206 characters stored, at most 203)"},
  };
  std::vector<test::TDialogStep> steps;
  for (const auto& [fields, message] : refusals) steps.push_back(Submit(fields));
  steps.push_back(Submit(good));
  // One dialog with seven submits: six refused, then the good one, which closes it.
  UI.Dialogs.push_back(steps);
  ASSERT_TRUE(Access.CreateNewUser());
  std::vector<std::string> expected;
  for (const auto& r : refusals) expected.push_back(r.second);
  EXPECT_EQ(UI.MessageTexts(), expected);

  const TAccessDialog& shown = UI.Shown.at(0);
  EXPECT_EQ(shown.Caption, "Create New User");
  // A supervisor is offered only Operator, preselected.
  EXPECT_EQ(shown.Levels, (std::vector<std::string>{"Operator"}));
  EXPECT_EQ(shown.SelectedLevel, 0);

  // Stored trimmed, at the level of the entry chosen, in both files.
  const TUserRecord nina{"Nina New", "nina", "nina12!!", kLevelOperator};
  // Both files gain the seventh user, stored trimmed.
  ASSERT_EQ(UsersInFile(Master).size(), 7u);
  EXPECT_EQ(UsersInFile(Master).back(), nina);
  ASSERT_EQ(UsersInFile(Local).size(), 7u);
  EXPECT_EQ(UsersInFile(Local).back(), nina);
  const auto added = Notes.Changes().back();
  EXPECT_EQ(added.Kind, TAccessNotifyKind::NewUser);
  // The NewUser notification's Text holds the creator's user name.
  EXPECT_EQ(added.Text, "sam");
  EXPECT_EQ(added.UserName, "nina");
  EXPECT_EQ(added.Level, kLevelOperator);
  EXPECT_EQ(added.ProperName, "Nina New");

  // A user name in use (in other letter case, the built-in one too) adds nothing.
  for (const std::string& name : {std::string("OLGA"), BuiltInAccount().UserName}) {
    // "OLGA" clashes with an existing user in other case, and the built-in account's name also
    // counts as in use.
    UI.Dialogs.push_back({Submit(with({{field::UserName, name}}))});
    EXPECT_FALSE(Access.CreateNewUser()) << name;
    EXPECT_EQ(UI.Messages.back().Text, "User name is in use");
  }
  EXPECT_EQ(UsersInFile(Master).size(), 7u);

  // An administrator may give the levels up to "Supervisor".
  LogIn(kAdmin);
  // The trailing 1 selects the second offered level, Supervisor.
  UI.Dialogs.push_back({Submit(with({{field::UserName, "nora"}}), 1)});
  ASSERT_TRUE(Access.CreateNewUser());
  EXPECT_EQ(UI.Shown.back().Levels, (std::vector<std::string>{"Operator", "Supervisor"}));
  EXPECT_EQ(UsersInFile(Master).back().Level, kLevelSupervisor);
}

TEST_F(AccessControlTest, EditAndDeleteOnlyUsersBelowTheOperator) {
  LogIn(kAdmin);
  // An administrator may not edit or delete another administrator, itself, or the diagnostics
  // user.
  for (const char* name : {"arthur", "alice", "dora"}) {
    EXPECT_FALSE(Access.EditUser(name));
    EXPECT_EQ(UI.Messages.back().Text, "You do not have required access level to edit this user");
    EXPECT_FALSE(Access.DeleteUser(name));
    EXPECT_EQ(UI.Messages.back().Text, "You do not have required access level to delete this user");
  }
  EXPECT_FALSE(Access.EditUser("ghost"));
  EXPECT_EQ(UI.Messages.back().Text, "User name not found");
  EXPECT_TRUE(UI.Shown.empty());

  // Edit: the dialog shows the record; the user name box cannot be changed.
  UI.Dialogs.push_back({Submit({{field::Name, "Samuel Super"}}, 0)});
  // The trailing 0 selects Operator, so the edit renames the supervisor and lowers their level;
  // the lookup ignores case.
  ASSERT_TRUE(Access.EditUser("SAM"));
  const TAccessDialog& shown = UI.Shown.back();
  EXPECT_EQ(shown.Caption, "Edit User");
  EXPECT_EQ(shown.Fields[field::Name].Text, "Sam Super");
  EXPECT_EQ(shown.Fields[field::UserName].Text, "sam");
  EXPECT_FALSE(shown.Fields[field::UserName].Enabled);
  // The password box shows the stored password padded with blanks to 16 characters.
  EXPECT_EQ(shown.Fields[field::Password].Text, "samm12!!        ");
  EXPECT_EQ(shown.SelectedLevel, 1);
  EXPECT_EQ(UsersInFile(Master)[2], (TUserRecord{"Samuel Super", "sam", "samm12!!", kLevelOperator}));
  EXPECT_EQ(Notes.Changes().back().Kind, TAccessNotifyKind::EditUser);

  // Delete asks first; "No" keeps the user.
  UI.Answers = {kModalNo};
  // The confirmation's answer comes from UI.Answers; No leaves all six users.
  EXPECT_FALSE(Access.DeleteUser("oscar"));
  EXPECT_EQ(UI.Messages.back().Text, "Delete user \"oscar\" (Oscar Op) ?");
  EXPECT_EQ(UI.Messages.back().Buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));
  EXPECT_TRUE(Notes.HasDebug("Show access confirm: Delete user \"oscar\" (Oscar Op) ?"));
  EXPECT_EQ(UsersInFile(Master).size(), 6u);
  UI.Answers = {kModalYes};
  ASSERT_TRUE(Access.DeleteUser("oscar"));
  EXPECT_EQ(UsersInFile(Master).size(), 5u);
  EXPECT_EQ(Notes.Changes().back().Kind, TAccessNotifyKind::DeleteUser);
  EXPECT_EQ(Notes.Changes().back().UserName, "oscar");

  // Without a name the operation asks for one; a blank answer ends it without a message.
  const std::size_t messages = UI.Messages.size();
  // A blank name ends the delete without a message box.
  UI.Dialogs.push_back({Submit({{field::GetUserName, "  "}})});
  EXPECT_FALSE(Access.DeleteUser(""));
  EXPECT_EQ(UI.Messages.size(), messages);
  EXPECT_EQ(UI.Shown.back().Caption, "Enter User name");
  EXPECT_TRUE(Notes.HasDebug("(AccessControlGetUserName) Presented modal dialog, result = 1 (Ok)"));
  // The entered name is trimmed before lookup.
  UI.Dialogs.push_back({Submit({{field::GetUserName, " olga "}})});
  UI.Answers = {kModalYes};
  EXPECT_TRUE(Access.DeleteUser(""));
  EXPECT_EQ(UsersInFile(Master).size(), 4u);
}

TEST_F(AccessControlTest, EditKeepsAPasswordLongerThanTheBox) {
  const TUserRecord longPassword{"Long Pass", "lp", "abcdefghijklmnopqrstu12!!", kLevelOperator};
  ASSERT_EQ(WriteAccessFileLines(Master, Lines({kAdmin, longPassword})), "");
  LogIn(kAdmin);
  UI.Dialogs.push_back({Submit({{field::Name, "Longer Pass"}})});
  ASSERT_TRUE(Access.EditUser("lp"));
  // An untouched password box keeps the whole 25-character password, longer than the box text.
  EXPECT_EQ(UsersInFile(Master)[1], (TUserRecord{"Longer Pass", "lp", "abcdefghijklmnopqrstu12!!", kLevelOperator}));
}

TEST_F(AccessControlTest, ChangePasswordChecksInOrderAndStoresTheTrimmedPassword) {
  LogIn(kOperator);
  using F = std::map<int, std::string>;
  // Five submits in one dialog. First a wrong current password, then a correct one in other case
  // with a wrong confirmation. Then a blank new password, then one without special characters, and
  // finally a valid one.
  UI.Dialogs.push_back({
      Submit(F{{field::CurrentPassword, "wrong"}, {field::NewPassword, "newp12!!"}, {field::ConfirmNewPassword, "newp12!!"}}),
      Submit(F{{field::CurrentPassword, "OLGA12!!"}, {field::NewPassword, "newp12!!"}, {field::ConfirmNewPassword, "x"}}),
      Submit(F{{field::CurrentPassword, "olga12!!"}, {field::NewPassword, " "}, {field::ConfirmNewPassword, ""}}),
      Submit(F{{field::CurrentPassword, "olga12!!"}, {field::NewPassword, "newpas12"}, {field::ConfirmNewPassword, "newpas12"}}),
      Submit(F{{field::CurrentPassword, "olga12!!"}, {field::NewPassword, " newp12!! "}, {field::ConfirmNewPassword, "NEWP12!!"}}),
  });
  ASSERT_TRUE(Access.ChangePassword());
  EXPECT_EQ(UI.MessageTexts(), (std::vector<std::string>{"Password incorrect", "Password not confirmed correctly",
                                                         "New password cannot be blank",
                                                         "Password must contain at least 2 special characters (!@#$%^&*()_+-=)"}));
  EXPECT_EQ(UI.Shown.back().Caption, "Change Password");
  // Index 3 is the operator; the new password is stored trimmed.
  EXPECT_EQ(UsersInFile(Master)[3].Password, "newp12!!");
  EXPECT_EQ(Notes.Changes().back().Kind, TAccessNotifyKind::ChangePassword);
  // Rereading the file after logging out shows the password was saved and still matches regardless
  // of case.
  Access.Logout();
  EXPECT_TRUE(Access.ReadUsers());
  EXPECT_TRUE(Access.Authenticate("olga", "NEWP12!!"));

  // The built-in account's level may not change its password.
  const TUserRecord builtIn = BuiltInAccount();
  // Logged in with the built-in account, a password change is refused with "Access Denied".
  ASSERT_TRUE(Access.Authenticate(builtIn.UserName, builtIn.Password));
  EXPECT_FALSE(Access.ChangePassword());
  EXPECT_EQ(UI.Messages.back().Text, "Access Denied");
}

// Runs every action that handles a password, including a failed login, and checks that no
// notification contains one.
TEST_F(AccessControlTest, NoDebugTextOrNotificationHoldsAPassword) {
  Access.SetHideUserNames(false);
  UI.Dialogs.push_back({Submit({{field::LoginUserName, "alice"}, {field::LoginPassword, "alic12!!"}})});
  ASSERT_TRUE(Access.Login());
  UI.Dialogs.push_back({Submit({{field::Name, "Pia"}, {field::UserName, "pia"}, {field::Password, "piap12!!"},
                                {field::Confirm, "piap12!!"}})});
  ASSERT_TRUE(Access.CreateNewUser());
  UI.Dialogs.push_back({Submit({{field::Name, "Pia P"}})});
  ASSERT_TRUE(Access.EditUser("pia"));
  Access.Logout();
  ASSERT_TRUE(Access.Authenticate("pia", "piap12!!"));
  UI.Dialogs.push_back({Submit({{field::CurrentPassword, "piap12!!"}, {field::NewPassword, "piaq34##"},
                                {field::ConfirmNewPassword, "piaq34##"}})});
  ASSERT_TRUE(Access.ChangePassword());
  ASSERT_TRUE(Access.Authenticate("olga", "olga12!!"));
  EXPECT_FALSE(Access.Authenticate("olga", "olga99!!"));
  // Checks Text, UserName and ProperName of every notification against each password used.
  for (const auto& n : Notes.All) {
    for (const char* secret : {"alic12!!", "piap12!!", "piaq34##", "olga12!!", "olga99!!"}) {
      EXPECT_EQ(n.Text.find(secret), std::string::npos) << n.Text;
      EXPECT_EQ(n.UserName.find(secret), std::string::npos);
      EXPECT_EQ(n.ProperName.find(secret), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace qvs
