// qvs-cli with users: --user and its password, the levels "run" and the changing commands need, a
// workstation without users as before, and "users" managing users with the dialogs' rules.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "CliTestSupport.h"
#include "TempFolder.h"
#include "Workstation.h"
#include "access/AccessFiles.h"
#include "access/UserRecord.h"
#include "cli/CliAccess.h"

namespace qvs::cli {
namespace {

using test::TCliResult;

// One user per level. The records are name, user name, password and level, and each password meets
// the default rules.
const TUserRecord kAdmin{"Alice Admin", "alice", "alic12!!", kLevelAdministrator};
const TUserRecord kSupervisor{"Sam Super", "sam", "samm12!!", kLevelSupervisor};
const TUserRecord kOperator{"Olga Op", "olga", "olga12!!", kLevelOperator};

// The access files in a temporary folder; the passwords of a test come from its own environment.
class UsersCommand : public testing::Test {
 protected:
  // Points both access files into the temporary folder. It clears the password variables so that
  // none carries over from the shell or from an earlier test.
  void SetUp() override {
    Master = Dir.File("shared/Master.acf");
    Local = Dir.File("home/Local.acf");
    ::setenv("QVS_ACCESS_MASTER", Master.c_str(), 1);
    ::setenv("QVS_ACCESS_LOCAL", Local.c_str(), 1);
    ::unsetenv("QVS_PASSWORD");
    ::unsetenv("QVS_NEW_PASSWORD");
  }
  // setenv changes the whole process's environment, so all four variables are removed before the
  // next test runs.
  void TearDown() override {
    for (const char* v : {"QVS_ACCESS_MASTER", "QVS_ACCESS_LOCAL", "QVS_PASSWORD", "QVS_NEW_PASSWORD"}) ::unsetenv(v);
  }

  // Writes only the master file. An empty returned string means success, and the local file is
  // left untouched.
  void WriteUsers(const std::vector<TUserRecord>& users) {
    std::vector<std::string> lines;
    for (const auto& u : users) lines.push_back(EncodeUserRecord(u));
    ASSERT_EQ(CreateEmptyAccessFile(Master), "");
    ASSERT_EQ(WriteAccessFileLines(Master, lines), "");
  }

  // Decodes every master line and keeps only its Record, so the tests compare whole user records.
  std::vector<TUserRecord> UsersInMaster() {
    std::vector<TUserRecord> users;
    for (const auto& line : ReadAccessFileLines(Master).Lines) users.push_back(DecodeUserRecord(line).Record);
    return users;
  }

  // qvs-cli with standard input.
  TCliResult Cli(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = RunCommandLine(args, in, out, err);
    return {status, out.str(), err.str()};
  }

  qvs::test::TTempFolder Dir;
  std::string Master, Local;
};

// A command on a workstation without users needs no login, and neither access file is created as a
// side effect.
TEST_F(UsersCommand, WithoutUsersCommandsRunAsBeforeAndNoFileIsMade) {
  const std::string project = Dir.File("a.qvs");
  const TCliResult r = Cli({"project", "new", project});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(Master));
  EXPECT_FALSE(std::filesystem::exists(Local));
}

TEST_F(UsersCommand, ChangingAndRunningNeedTheirLevelsOnceUsersExist) {
  WriteUsers({kAdmin, kSupervisor, kOperator});
  const std::string project = Dir.File("a.qvs");
  // Nobody logged in.
  TCliResult r = Cli({"project", "new", project});
  // The level is checked before anything is written, so the project does not exist afterwards.
  EXPECT_EQ(r.Status, kExitNotPermitted);
  EXPECT_EQ(r.Err, "qvs-cli project new: Supervisor access required: this workstation has users; log in with --user NAME\n");
  EXPECT_FALSE(std::filesystem::exists(project));
  // `run` checks for Operator access before it looks for the project file.
  r = Cli({"run", Dir.File("missing.qvs")});
  EXPECT_EQ(r.Status, kExitNotPermitted);
  EXPECT_NE(r.Err.find("Operator access required"), std::string::npos) << r.Err;

  // An operator may run (the project's absence is the next problem) but not change a project.
  ::setenv("QVS_PASSWORD", "OLGA12!!", 1);
  // The refusal is about the level and not the login, so this spelling of the user name and
  // password passed the login.
  r = Cli({"--user", "Olga", "project", "new", project});
  EXPECT_EQ(r.Status, kExitNotPermitted);
  EXPECT_EQ(r.Err, "qvs-cli project new: Supervisor access required (Olga is Operator)\n");
  r = Cli({"--user", "olga", "run", Dir.File("missing.qvs")});
  // Once the level is met, the missing project is the failure, which gives kExitFailed.
  EXPECT_EQ(r.Status, kExitFailed) << r.Err;

  // A supervisor may; the password may come from standard input instead.
  ::unsetenv("QVS_PASSWORD");
  // With QVS_PASSWORD unset, the first line of standard input is the password.
  r = Cli({"--user", "sam", "project", "new", project}, "samm12!!\n");
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_TRUE(std::filesystem::exists(project));
  // Looking at a project needs no level.
  EXPECT_EQ(Cli({"project", "show", project}).Status, kExitOK);

  // A wrong password, or none at all.
  r = Cli({"--user", "sam", "project", "set", project, "Name=x"}, "wrong\n");
  // A wrong password gets the same message as an unknown user.
  EXPECT_EQ(r.Status, kExitNotPermitted);
  EXPECT_EQ(r.Err, "qvs-cli project set: Unknown username or password\n");
  // Empty standard input with no variable set means there is no password at all.
  r = Cli({"--user", "sam", "project", "set", project, "Name=x"}, "");
  EXPECT_EQ(r.Status, kExitNotPermitted);
  EXPECT_NE(r.Err.find("no password for sam"), std::string::npos) << r.Err;
}

// The first user may be created without a login, but only at Administrator or Diagnostics level.
TEST_F(UsersCommand, TheFirstUserIsCreatedWithoutLoggingInAndOnlyAsAnAdministrator) {
  const qvs::test::TIsolatedWorkstation station;
  TCliResult r = Cli({"users", "list"});
  EXPECT_EQ(r.Status, kExitNotPermitted);
  EXPECT_EQ(r.Err, "qvs-cli users list: this workstation has no users yet; 'qvs-cli users create NAME --name TEXT' "
                   "creates the first one, an Administrator\n");
  r = Cli({"users", "create", "ann", "--name", "Ann Admin", "--level", "Supervisor"}, "annA12!!\n");
  EXPECT_EQ(r.Status, 3);
  EXPECT_EQ(r.Err, "qvs-cli users create: the first user must be an Administrator or Diagnostics, who can then "
                   "create the others\n");
  r = Cli({"users", "create", "ann", "--name", "Ann Admin"}, "ann12\n");
  EXPECT_EQ(r.Status, 3);
  EXPECT_EQ(r.Err, "qvs-cli users create: Password must be at least 8 characters\n");
  EXPECT_TRUE(UsersInMaster().empty());

  r = Cli({"users", "create", "ann", "--name", "Ann Admin", "--debug"}, "annA12!!\n");
  ASSERT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_EQ(r.Out, "Created the first user of this workstation, ann (Administrator). From now on commands that "
                   "change something need --user.\n");
  // Even with --debug, the built-in account's user name does not appear in the error output.
  EXPECT_EQ(r.Err.find(BuiltInAccount().UserName), std::string::npos) << r.Err;
  EXPECT_EQ(UsersInMaster(), (std::vector<TUserRecord>{{"Ann Admin", "ann", "annA12!!", kLevelAdministrator}}));
  // The local file holds the same lines as the master after the creation.
  EXPECT_EQ(ReadAccessFileLines(Local).Lines, ReadAccessFileLines(Master).Lines);

  // Once a user exists the way is closed; the Administrator creates the others.
  r = Cli({"users", "create", "eve", "--name", "Eve", "--level", "Administrator"}, "eveE12!!\n");
  // With one user present, `create` without --user is refused.
  EXPECT_EQ(r.Status, kExitNotPermitted);
  EXPECT_EQ(r.Err, "qvs-cli users create: No user logged in (give --user NAME before 'users')\n");
  ::setenv("QVS_PASSWORD", "annA12!!", 1);
  ::setenv("QVS_NEW_PASSWORD", "samm12!!", 1);
  // QVS_PASSWORD logs ann in, and QVS_NEW_PASSWORD is the new user's password.
  r = Cli({"--user", "ann", "users", "create", "sam", "--name", "Sam Super", "--level", "Supervisor"});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_EQ(UsersInMaster().size(), 2u);
}

// A master whose lines cannot be read as records still counts as having users. The first-user path
// stays closed, and the file is left exactly as it was.
TEST_F(UsersCommand, AMasterFileOfUnreadableLinesIsNotAWorkstationWithoutUsers) {
  const qvs::test::TIsolatedWorkstation station;
  ASSERT_EQ(WriteAccessFileLines(Master, {"bm90IGEgcmVjb3Jk", "not Base64 at all"}), "");
  const TCliResult r = Cli({"users", "create", "eve", "--name", "Eve"}, "eveE12!!\n");
  EXPECT_EQ(r.Status, kExitNotPermitted);
  EXPECT_EQ(r.Err, "qvs-cli users create: No user logged in (give --user NAME before 'users')\n");
  EXPECT_EQ(ReadAccessFileLines(Master).Lines, (std::vector<std::string>{"bm90IGEgcmVjb3Jk", "not Base64 at all"}));
}

// A supervisor is refused for the access, company and reference-instrument keys, and allowed for
// the others. Keys are given as KEY VALUE or KEY=VALUE, in any letter case.
TEST_F(UsersCommand, AccessCompanyAndReferenceInstrumentSettingsNeedAnAdministratorOthersASupervisor) {
  const qvs::test::TIsolatedWorkstation station;
  WriteUsers({kAdmin, kSupervisor, kOperator});
  const std::string supervisorDenied = "qvs-cli settings set: Administrator access required (sam is Supervisor)\n";
  struct TCase {
    std::vector<std::string> Set;
    int Status;
  };
  const TCase supervisor[] = {
      {{"AccessTimeout", "5"}, kExitNotPermitted},
      {{"accesspasswordlength=1"}, kExitNotPermitted},
      {{"AccessPasswordAlpha", "4"}, kExitNotPermitted},
      {{"AccessPasswordNumber", "0"}, kExitNotPermitted},
      {{"AccessPasswordSpecial", "0"}, kExitNotPermitted},
      {{"AccessHideUsernames", "1"}, kExitNotPermitted},
      {{"AccessMasterPasswordFile", "/tmp/other.acf"}, kExitNotPermitted},
      {{"AccessPasswordFileHistory", "/tmp/other.acf"}, kExitNotPermitted},
      {{"company=Other Labs"}, kExitNotPermitted},
      {{"TRef_B", "0.01"}, kExitNotPermitted},
      {{"HRefUnitID", "U2"}, kExitNotPermitted},
      {{"TRefDescription", "Spare probe"}, kExitNotPermitted},
      {{"ApplyTCorrectionWhenLogging", "0"}, kExitNotPermitted},
      {{"SimulateReference", "1"}, kExitNotPermitted},
      {{"ReferenceCOMPort", "2"}, kExitNotPermitted},
      {{"HeaderFontSize", "12"}, kExitOK},
      {{"SummaryReportFolder", "/tmp/reports"}, kExitOK},
      {{"AccessColWidths", "30 100 100 200"}, kExitOK},
  };
  ::setenv("QVS_PASSWORD", "samm12!!", 1);
  for (const TCase& c : supervisor) {
    std::vector<std::string> args{"--user", "sam", "settings", "set"};
    args.insert(args.end(), c.Set.begin(), c.Set.end());
    const TCliResult r = Cli(args);
    // The exact message is checked only for refused keys. The allowed ones only need kExitOK.
    EXPECT_EQ(r.Status, c.Status) << c.Set[0] << ": " << r.Err;
    if (c.Status == kExitNotPermitted) {
      EXPECT_EQ(r.Err, supervisorDenied) << c.Set[0];
    }
  }
  // Nothing was written by the refused changes; nobody logged in may not change them either.
  EXPECT_EQ(Cli({"settings", "get", "AccessTimeout"}).Out, "1\n");
  // The defaults still hold after the refusals: AccessTimeout is 1 and AccessPasswordLength is 8.
  // HeaderFontSize reads 12 because that change was allowed.
  EXPECT_EQ(Cli({"settings", "get", "AccessPasswordLength"}).Out, "8\n");
  EXPECT_EQ(Cli({"settings", "get", "HeaderFontSize"}).Out, "12\n");
  EXPECT_NE(Cli({"settings", "get", "Company"}).Out, "Other Labs\n");
  EXPECT_EQ(Cli({"settings", "get", "SimulateReference"}).Out, "0\n");
  ::unsetenv("QVS_PASSWORD");
  // Without a login the refusal names the Administrator level that AccessTimeout needs.
  EXPECT_EQ(Cli({"settings", "set", "AccessTimeout", "5"}).Err,
            "qvs-cli settings set: Administrator access required: this workstation has users; log in with --user NAME\n");

  ::setenv("QVS_PASSWORD", "alic12!!", 1);
  TCliResult r = Cli({"--user", "alice", "settings", "set", "AccessTimeout=5"});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  r = Cli({"--user", "alice", "settings", "set", "AccessPasswordLength", "10"});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_EQ(Cli({"settings", "get", "AccessTimeout"}).Out, "5\n");
  r = Cli({"--user", "alice", "settings", "set", "Company=Other Labs"});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_EQ(Cli({"settings", "get", "Company"}).Out, "Other Labs\n");
  // The new rule binds the next password a user is given.
  ::setenv("QVS_NEW_PASSWORD", "nina12!!", 1);
  r = Cli({"--user", "alice", "users", "create", "nina", "--name", "Nina New"});
  EXPECT_EQ(r.Err, "qvs-cli users create: Password must be at least 10 characters\n");
}

TEST_F(UsersCommand, UsersAreManagedWithTheDialogsRulesAndMessages) {
  WriteUsers({kAdmin, kSupervisor, kOperator});
  // Not logged in, or an operator.
  TCliResult r = Cli({"users", "list"});
  EXPECT_EQ(r.Status, kExitNotPermitted);
  // The level check fails before either line of standard input is used.
  r = Cli({"--user", "olga", "users", "create", "nina", "--name", "Nina New"}, "olga12!!\nnina12!!\n");
  EXPECT_EQ(r.Status, kExitNotPermitted);
  EXPECT_EQ(r.Err, "qvs-cli users create: Supervisor access required\n");

  // A supervisor sees the operators and creates one; the password rules apply.
  r = Cli({"--user", "sam", "users", "list"}, "samm12!!\n");
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  // A supervisor's list shows only operators, numbered from 1.
  EXPECT_EQ(r.Out, "#  Access Level  User Name  Name\n1  Operator      olga       Olga Op\n");
  // The second line of standard input is the new password, which has 6 characters.
  r = Cli({"--user", "sam", "users", "create", "nina", "--name", "Nina New"}, "samm12!!\nnina12\n");
  EXPECT_EQ(r.Status, 3);
  EXPECT_EQ(r.Err, "qvs-cli users create: Password must be at least 8 characters\n");
  r = Cli({"--user", "sam", "users", "create", "nina", "--name", "Nina New", "--level", "supervisor"},
          "samm12!!\nnina12!!\n");
  EXPECT_EQ(r.Status, 3);
  // A supervisor may give only Operator, and the refusal lists the allowed levels.
  EXPECT_EQ(r.Err, "qvs-cli users create: the level \"supervisor\" cannot be given here; levels you may give: Operator\n");
  ::setenv("QVS_NEW_PASSWORD", "nina12!!", 1);
  // With QVS_NEW_PASSWORD set, standard input carries only the login password.
  r = Cli({"--user", "sam", "users", "create", "nina", "--name", "Nina New"}, "samm12!!\n");
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  // The new user is appended at the end of the master file.
  EXPECT_EQ(UsersInMaster().back(), (TUserRecord{"Nina New", "nina", "nina12!!", kLevelOperator}));
  // "NINA" clashes with "nina", so user names are compared regardless of letter case.
  r = Cli({"--user", "sam", "users", "create", "NINA", "--name", "Other"}, "samm12!!\n");
  EXPECT_EQ(r.Status, 3);
  EXPECT_EQ(r.Err, "qvs-cli users create: User name is in use\n");

  // Edit and delete: only below one's own level; deleting asks unless --yes.
  ::setenv("QVS_PASSWORD", "alic12!!", 1);
  r = Cli({"--user", "alice", "users", "edit", "sam", "--level", "Operator"});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  // Index 1 is sam in the order written by WriteUsers. Only the level changed.
  EXPECT_EQ(UsersInMaster()[1], (TUserRecord{"Sam Super", "sam", "samm12!!", kLevelOperator}));
  r = Cli({"--user", "alice", "users", "edit", "alice", "--name", "Me"});
  EXPECT_EQ(r.Status, kExitNotPermitted);
  // Editing one's own record is refused, even for an Administrator.
  EXPECT_EQ(r.Err, "qvs-cli users edit: You do not have required access level to edit this user\n");
  r = Cli({"--user", "alice", "users", "edit", "ghost", "--name", "Boo"});
  EXPECT_EQ(r.Status, 3);
  EXPECT_EQ(r.Err, "qvs-cli users edit: User name not found\n");
  r = Cli({"--user", "alice", "users", "delete", "nina"});
  // Without --yes the deletion only asks, and all 4 users remain.
  EXPECT_EQ(r.Status, kExitUsage);
  EXPECT_EQ(r.Err, "qvs-cli users delete: Delete user \"nina\" (Nina New) ? Give --yes to confirm.\n");
  EXPECT_EQ(UsersInMaster().size(), 4u);
  r = Cli({"--user", "alice", "users", "delete", "nina", "--yes"});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  EXPECT_EQ(UsersInMaster().size(), 3u);

  // One's own password: the login password is the current one.
  ::setenv("QVS_PASSWORD", "olga12!!", 1);
  ::setenv("QVS_NEW_PASSWORD", "olga34##", 1);
  // The login password is taken as the current password, and QVS_NEW_PASSWORD as the replacement.
  r = Cli({"--user", "olga", "users", "passwd"});
  EXPECT_EQ(r.Status, kExitOK) << r.Err;
  // After nina's deletion the order is alice, sam, olga, so olga is at index 2.
  EXPECT_EQ(UsersInMaster()[2].Password, "olga34##");
  // The local copy follows every change.
  EXPECT_EQ(ReadAccessFileLines(Local).Lines, ReadAccessFileLines(Master).Lines);
}

TEST_F(UsersCommand, AMasterInUseElsewhereIsReported) {
  WriteUsers({kAdmin, kOperator});
  // The test holds the master's lock itself for the rest of the test, so the command finds the
  // file locked.
  TAccessFileLock lock;
  std::string error;
  ASSERT_EQ(lock.Lock(Master, error), TAccessFileLock::TOutcome::Locked);
  ::setenv("QVS_PASSWORD", "alic12!!", 1);
  const TCliResult r = Cli({"--user", "alice", "users", "delete", "olga", "--yes"});
  // A locked master gives status 4 and the "in use elsewhere" message.
  EXPECT_EQ(r.Status, 4);
  EXPECT_EQ(r.Err, "qvs-cli users delete: User file is in use elsewhere. Please try again later.\n");
}

}  // namespace
}  // namespace qvs::cli
