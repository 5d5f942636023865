// The access files: master and local fall-back, lines that do not decode, the update check at
// close, files that are not access files, and the master lock between processes.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ScriptedAccessUI.h"
#include "TempFolder.h"
#include "access/AccessControl.h"
#include "access/AccessFiles.h"

namespace qvs {
namespace {

using test::Submit;
using test::TNotifications;
using test::TScriptedAccessUI;

// Two accounts shared by the tests. The third field is the password that Authenticate is given
// below, and the user name is the second field.
const TUserRecord kAdmin{"Alice Admin", "alice", "alic12!!", kLevelAdministrator};
const TUserRecord kOperator{"Olga Op", "olga", "olga12!!", kLevelOperator};

// Encodes each record with EncodeUserRecord, in order, so the result can be written as the lines
// of an access file, one user per line.
std::vector<std::string> Lines(const std::vector<TUserRecord>& users) {
  std::vector<std::string> lines;
  for (const auto& u : users) lines.push_back(EncodeUserRecord(u));
  return lines;
}

// Reads a file back line by line and decodes each line. A line that does not decode becomes "?"
// rather than being dropped, so every line keeps its place. For example, the lines "", "garbage!",
// foreign and alice give {"?", "?", "?", "alice"}.
std::vector<std::string> UserNamesIn(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& line : ReadAccessFileLines(path).Lines) {
    const auto d = DecodeUserRecord(line);
    names.push_back(d.Outcome == TRecordDecodeOutcome::OK ? d.Record.UserName : "?");
  }
  return names;
}

// Starts at 1 because entry 0 of Users() is the built-in account, as the first test shows. Entries
// that were not decoded show as "?", just as in UserNamesIn.
std::vector<std::string> UserNames(const TAccessControl& a) {
  std::vector<std::string> names;
  for (std::size_t i = 1; i < a.Users().Count(); ++i)
    names.push_back(a.Users()[i].Decoded ? a.Users()[i].Record.UserName : "?");
  return names;
}

// Sets both the access time and the modification time to the given second. AT_FDCWD resolves a
// relative path against the working folder, and flag 0 follows symbolic links.
void SetModified(const std::string& path, std::time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The master is kept under shared/ and the local file under local/, both in a fresh temporary
// folder. Members are built in declaration order, so Folder must come before the paths that use
// it, and UI before Access, which keeps its address. The notify hook is installed before the paths
// are set, so no notification is missed.
struct Files {
  test::TTempFolder Folder;
  std::string Master = Folder.File("shared/Master.acf");
  std::string Local = Folder.File("local/Local.acf");
  TScriptedAccessUI UI;
  TNotifications Notes;
  TAccessControl Access{&UI};
  Files() {
    Access.SetNotify(Notes.Hook());
    Access.SetMasterFile(Master);
    Access.SetLocalFile(Local);
  }
};

TEST(AccessFiles, MissingFilesAreCreatedEmptyAndOnlyTheBuiltInAccountIsThere) {
  Files f;
  EXPECT_TRUE(f.Access.ReadUsers());
  EXPECT_TRUE(AccessFileExists(f.Master));
  EXPECT_TRUE(AccessFileExists(f.Local));
  for (const std::string& text :
       {"(Read) Master file is set : " + f.Master, "(Read) Master file doesn't exist: " + f.Master,
        "New master file created: " + f.Master, "(Read) Local file is set : " + f.Local,
        "New local file created: " + f.Local})
    EXPECT_TRUE(f.Notes.HasDebug(text)) << text;
  // The built-in account is always entry 0, and HasUsers is false when it is the only one, so it
  // does not count as a user.
  ASSERT_EQ(f.Access.Users().Count(), 1u);
  EXPECT_EQ(f.Access.Users()[0].Record, BuiltInAccount());
  EXPECT_FALSE(f.Access.HasUsers());

  // Neither path set: nothing usable, the built-in account all the same.
  TNotifications notes;
  // Built without a UI. With no paths set, ReadUsers fails, but the list still holds the built-in
  // account.
  TAccessControl none;
  none.SetNotify(notes.Hook());
  EXPECT_FALSE(none.ReadUsers());
  EXPECT_EQ(none.Users().Count(), 1u);
  EXPECT_TRUE(notes.HasDebug("(Read) Master file not set"));
  EXPECT_TRUE(notes.HasDebug("(Read) Local file not set"));
}

TEST(AccessFiles, EmptyMasterFallsBackToTheLocalFileAndTheFirstChangeWritesBoth) {
  Files f;
  // The master exists but is empty, and the local file holds two users, so reading takes the users
  // from the local file.
  ASSERT_EQ(CreateEmptyAccessFile(f.Master), "");
  ASSERT_EQ(WriteAccessFileLines(f.Local, Lines({kAdmin, kOperator})), "");
  ASSERT_TRUE(f.Access.ReadUsers());
  EXPECT_TRUE(f.Notes.HasDebug("New master file read OK: " + f.Master));
  EXPECT_TRUE(f.Notes.HasDebug("Non-empty local file read OK: " + f.Local));
  EXPECT_EQ(UserNames(f.Access), (std::vector<std::string>{"alice", "olga"}));

  // A login comes first, and the kModalYes answer confirms the deletion box. The save then writes
  // the single remaining user to both files.
  ASSERT_TRUE(f.Access.Authenticate("alice", "alic12!!"));
  f.UI.Answers = {kModalYes};
  ASSERT_TRUE(f.Access.DeleteUser("olga"));
  EXPECT_EQ(UserNamesIn(f.Master), (std::vector<std::string>{"alice"}));
  EXPECT_EQ(UserNamesIn(f.Local), (std::vector<std::string>{"alice"}));
  EXPECT_TRUE(f.Notes.HasDebug("Master file saved OK: " + f.Master));
  EXPECT_TRUE(f.Notes.HasDebug("Local file saved OK: " + f.Local));
  // Lines end in CR LF.
  EXPECT_EQ(test::ReadWholeFile(f.Master), ReadAccessFileLines(f.Master).Lines[0] + "\r\n");

  // A master with users wins over the local file.
  ASSERT_EQ(WriteAccessFileLines(f.Master, Lines({kOperator})), "");
  // Once the master has a user, rereading takes only its users ("olga") and ignores the local
  // file's "alice".
  ASSERT_TRUE(f.Access.ReadUsers());
  EXPECT_TRUE(f.Notes.HasDebug("Non-empty master file read OK: " + f.Master));
  EXPECT_EQ(UserNames(f.Access), (std::vector<std::string>{"olga"}));
}

TEST(AccessFiles, LinesThatDoNotDecodeAreNobodyButAreKeptOnSave) {
  Files f;
  // Encoded with a different key, so it reads as well-formed but fails with "written with another
  // key" rather than as garbage.
  const std::string foreign = EncodeUserRecord({"Eve", "eve", "", 1}, "another key 1234");
  std::vector<std::string> lines = Lines({kAdmin});
  lines.insert(lines.begin(), {"", "garbage!", foreign});
  lines.push_back(EncodeUserRecord(kOperator));
  ASSERT_EQ(WriteAccessFileLines(f.Master, lines), "");
  ASSERT_TRUE(f.Access.ReadUsers());
  for (const std::string& text : {"Line 1 of " + f.Master + " skipped: too short",
                                  "Line 2 of " + f.Master + " skipped: not Base64",
                                  "Line 3 of " + f.Master + " skipped: written with another key"})
    EXPECT_TRUE(f.Notes.HasDebug(text)) << text;
  // Lines that do not decode keep their slots in Users as entries with Decoded false.
  EXPECT_EQ(UserNames(f.Access), (std::vector<std::string>{"?", "?", "?", "alice", "olga"}));
  // A line that does not decode is not a user with empty fields: an empty password does not log in.
  EXPECT_FALSE(f.Access.Authenticate("", ""));
  EXPECT_FALSE(f.Access.Authenticate("eve", ""));

  ASSERT_TRUE(f.Access.Authenticate("alice", "alic12!!"));
  // Five entries give one row, so none of the three lines that did not decode adds a row to the
  // grid.
  EXPECT_EQ(f.Access.FillUserGrid().Rows.size(), 1u);
  f.UI.Answers = {kModalYes};
  ASSERT_TRUE(f.Access.DeleteUser("olga"));
  // After olga is deleted, 4 lines remain: the three bad lines, byte for byte in their old order,
  // then alice.
  const auto saved = ReadAccessFileLines(f.Master).Lines;
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(saved.begin(), saved.begin() + 3), (std::vector<std::string>{"", "garbage!", foreign}));
}

TEST(AccessFiles, UpdateCheckCopiesANewerOrLargerMaster) {
  struct TCase {
    const char* Name;
    bool LocalExists;
    std::time_t MasterTime, LocalTime;
    bool LocalLarger;
    const char* Debug;
    bool Copied;
  };
  // A base time in seconds. Each case offsets the master and local times from it.
  const std::time_t t = 1'700'000'000;
  // "master newer" by 61 s copies while 59 s does not, so the master must be newer by a full
  // minute. "master larger" copies an empty local file even though the local file is 600 s newer,
  // and "local newer and larger" leaves the local file alone.
  const TCase cases[] = {
      {"no local file", false, t, t, false, "(Update check) Local file not found", true},
      {"master newer", true, t + 61, t, true, "(Update check) Master has been updated", true},
      {"master newer by under a minute, smaller", true, t + 59, t, true, "(Update check) Local file is current", false},
      {"master larger", true, t, t + 600, false, "(Update check) Master filesize is larger", true},
      {"local newer and larger", true, t, t + 600, true, "(Update check) Local file is current", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Files f;
    ASSERT_EQ(WriteAccessFileLines(f.Master, Lines({kAdmin})), "");
    SetModified(f.Master, c.MasterTime);
    if (c.LocalExists) {
      // A "larger" local file holds two operator lines against the master's single admin line.
      // Otherwise the local file is written empty.
      ASSERT_EQ(WriteAccessFileLines(f.Local, c.LocalLarger ? Lines({kOperator, kOperator}) : std::vector<std::string>{}),
                "");
      SetModified(f.Local, c.LocalTime);
    }
    // A snapshot of the local file, so the cases that are not copied can prove it was left byte
    // for byte.
    const std::string before = c.LocalExists ? test::ReadWholeFile(f.Local) : "";
    f.Access.UpdateCheck();
    EXPECT_TRUE(f.Notes.HasDebug(c.Debug));
    if (c.Copied) {
      EXPECT_EQ(test::ReadWholeFile(f.Local), test::ReadWholeFile(f.Master));
    } else {
      EXPECT_EQ(test::ReadWholeFile(f.Local), before);
    }
  }
  // Nothing to do without a master file or without a local path.
  Files f;
  // Here the master was never written, so the check reports it missing and creates no local file.
  f.Access.UpdateCheck();
  EXPECT_TRUE(f.Notes.HasDebug("(Update check) Master file doesn't exist: " + f.Master));
  EXPECT_FALSE(AccessFileExists(f.Local));
}

TEST(AccessFiles, FilesThatAreNotAccessFilesNeverCrashTheReader) {
  test::TTempFolder folder;
  std::string hundredThousand;
  // 100,000 identical short lines, each ending in CR LF. Each is expected to become one
  // undecodable entry.
  for (int i = 0; i < 100'000; ++i) hundredThousand += "QUJDRA==\r\n";
  // One line of 1,048,576 'Q' bytes and one of 3,145,728 '=' bytes, to test very long lines.
  const std::string megabyteLines = std::string(1 << 20, 'Q') + "\n" + std::string(3 << 20, '=') + "\r\n";
  const std::string good = EncodeUserRecord(kOperator);
  // Lines is the number of entries expected besides the built-in account. The binary case needs
  // the length argument 7 because it holds an embedded zero byte.
  const struct {
    const char* Name;
    std::string Bytes;
    std::size_t Lines;
  } cases[] = {
      {"empty", "", 0},
      {"binary", std::string("\0\xff\x01\r\r\n\n", 7), 2},
      {"hundred thousand lines", hundredThousand, 100'000},
      {"megabyte lines", megabyteLines, 2},
      {"good line without an end, after a bad one", "rubbish\n" + good, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = folder.Write(std::string(c.Name) + ".acf", c.Bytes);
    TAccessControl access;
    access.SetMasterFile(path);
    // ReadUsers may fail only for a file with no lines. In every case Count is the line count plus
    // 1 for the built-in account.
    EXPECT_TRUE(access.ReadUsers() || c.Lines == 0);
    EXPECT_EQ(access.Users().Count(), c.Lines + 1);
  }
  TAccessControl access;
  // The last line has no line ending, yet it still decodes and lets olga log in, even though a bad
  // line comes before it.
  access.SetMasterFile(folder.File("good line without an end, after a bad one.acf"));
  ASSERT_TRUE(access.ReadUsers());
  EXPECT_TRUE(access.Authenticate("olga", "olga12!!"));

  // Not regular files: a folder, a named pipe nobody writes to, a device. Read as nothing, never waited on.
  for (const std::string& path : {folder.Folder(), folder.MakeFifo("pipe.acf"), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    // A folder, a FIFO and a device each yield OK false and a non-empty error rather than lines.
    const TAccessFileLines lines = ReadAccessFileLines(path);
    EXPECT_FALSE(lines.OK);
    EXPECT_FALSE(lines.Error.empty());
  }
}

// The master lock between processes: a child holds the lock until the parent tells it to stop.
class TLockHolder {
 public:
  // Forks a child that takes the master lock, reports 'L' or 'F' through one pipe, and then blocks
  // reading the other pipe. The constructor waits for that report, so Locked is settled when it
  // returns. If the fork fails, Pid is -1, the read meets end of input, c stays 0 and Locked is
  // false.
  explicit TLockHolder(const std::string& path) {
    int toParent[2], toChild[2];
    if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) throw std::runtime_error("pipe");
    Pid = ::fork();
    if (Pid == 0) {
      ::close(toParent[0]);
      ::close(toChild[1]);  // so that the parent closing its end is seen as the end of input
      // The lock lives until the child calls _exit, which runs no destructors. The test expects
      // MasterUnlocked to be true after Stop, so the lock must end with the child process.
      TAccessFileLock lock;
      std::string error;
      const char ok = lock.Lock(path, error) == TAccessFileLock::TOutcome::Locked ? 'L' : 'F';
      (void)!::write(toParent[1], &ok, 1);
      char c;
      (void)!::read(toChild[0], &c, 1);
      ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    // Closing this end is the only stop signal. The child's read then returns and the child exits.
    Release = toChild[1];
    char c = 0;
    (void)!::read(toParent[0], &c, 1);
    ::close(toParent[0]);
    Locked = c == 'L';
  }
  ~TLockHolder() { Stop(); }
  // Waits for the child, so the lock holder is gone when Stop returns. Pid is reset to 0, so a
  // second call, or the destructor after an explicit Stop, does nothing.
  void Stop() {
    if (Pid <= 0) return;
    ::close(Release);
    int status = 0;
    ::waitpid(Pid, &status, 0);
    Pid = 0;
  }
  // True only if the child's Lock returned Locked.
  bool Locked = false;

 private:
  pid_t Pid = 0;
  int Release = -1;
};

TEST(AccessFiles, AMasterLockedByAnotherProcessStopsUserChangesButNotLogins) {
  Files f;
  ASSERT_EQ(WriteAccessFileLines(f.Master, Lines({kAdmin, kOperator})), "");
  TLockHolder holder(f.Master);
  ASSERT_TRUE(holder.Locked);

  // While the child holds the lock, the lock check reports ON, but reading and logging in still
  // work.
  EXPECT_FALSE(f.Access.MasterUnlocked());
  EXPECT_TRUE(f.Notes.HasDebug("Master file lock state: ON"));
  // Logging in reads the master as it is.
  ASSERT_TRUE(f.Access.ReadUsers());
  ASSERT_TRUE(f.Access.Authenticate("alice", "alic12!!"));
  f.UI.Answers = {kModalYes};
  // The change is refused with the "in use elsewhere" box, and the master keeps both users.
  EXPECT_FALSE(f.Access.DeleteUser("olga"));
  EXPECT_EQ(f.UI.MessageTexts(), (std::vector<std::string>{"User file is in use elsewhere. Please try again later."}));
  EXPECT_EQ(UserNamesIn(f.Master), (std::vector<std::string>{"alice", "olga"}));

  // Once the holder has stopped, the same deletion goes through. The check after it shows that the
  // save frees the lock it took.
  holder.Stop();
  EXPECT_TRUE(f.Access.MasterUnlocked());
  EXPECT_TRUE(f.Notes.HasDebug("Master file lock state: OFF"));
  f.UI.Answers = {kModalYes};
  ASSERT_TRUE(f.Access.DeleteUser("olga"));
  EXPECT_EQ(UserNamesIn(f.Master), (std::vector<std::string>{"alice"}));
  // Released after the save.
  EXPECT_EQ(AccessFileLockState(f.Master), TLockState::Free);
}

TEST(AccessFiles, AMasterThatCannotBeLockedForWritingRefusesChanges) {
  Files f;
  ASSERT_EQ(WriteAccessFileLines(f.Local, Lines({kAdmin, kOperator})), "");
  // Something that is not a file where the master should be: nothing can be saved there.
  std::filesystem::create_directories(f.Folder.File("shared"));
  ASSERT_EQ(::mkfifo(f.Master.c_str(), 0600), 0);
  // Reading still succeeds, taking the users from the local file, because the FIFO reads as no
  // lines.
  ASSERT_TRUE(f.Access.ReadUsers());
  ASSERT_TRUE(f.Access.Authenticate("alice", "alic12!!"));
  f.UI.Answers = {kModalYes};
  EXPECT_FALSE(f.Access.DeleteUser("olga"));
  EXPECT_EQ(f.UI.MessageTexts(), (std::vector<std::string>{"Unable to write user file"}));
  // The failed master save also leaves the local file untouched.
  EXPECT_EQ(UserNamesIn(f.Local), (std::vector<std::string>{"alice", "olga"}));
}

// The superuser is not bound by file permissions; for it the workstation runs in a child process
// inside a user namespace of its own, where files owned by the real superuser bind it like anyone.
TEST(AccessFiles, ReadOnlyMasterFolderRefusesChanges) {
  Files f;
  ASSERT_EQ(WriteAccessFileLines(f.Master, Lines({kAdmin, kOperator})), "");
  // The master becomes read-only, its folder allows no new entries, and the top folder stays
  // writable.
  ASSERT_EQ(::chmod(f.Master.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(f.Folder.File("shared").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(f.Folder.Path().c_str(), 0755), 0);
  // "" when the change is refused as it should be, otherwise what went wrong.
  auto workstation = [&f]() -> std::string {
    if (!f.Access.ReadUsers()) return "the users were not read";
    if (!f.Access.Authenticate("alice", "alic12!!")) return "alice did not log in";
    f.UI.Answers = {kModalYes};
    if (f.Access.DeleteUser("olga")) return "olga was deleted";
    std::string texts;
    for (const auto& t : f.UI.MessageTexts()) texts += "\"" + t + "\" ";
    if (texts != "\"Unable to write user file\" ") return "messages " + texts;
    if (UserNamesIn(f.Master) != std::vector<std::string>{"alice", "olga"}) return "the master changed";
    return "";
  };
  // Without superuser rights the permissions already bind, so the check runs in this process.
  if (::geteuid() != 0) {
    EXPECT_EQ(workstation(), "");
    return;
  }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    // Exit code 77 marks a system without user namespaces, and the parent turns it into a skip.
    if (::unshare(CLONE_NEWUSER) != 0) ::_exit(77);
    const std::string outcome = workstation();
    // Exit status 1 reports a short write, so a truncated outcome cannot pass as "".
    const ssize_t written = ::write(fds[1], outcome.data(), outcome.size());
    ::_exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string outcome;
  char buffer[256];
  // Reads until end of input. That end comes only once the child exits, because the parent closed
  // its own copy of the write end before reading.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user namespace here in which the superuser's rights end";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(outcome, "");
}

// Two processes add users to one master at the same time, each retrying while the other holds
// the lock: every user of both ends up in the file.
TEST(AccessFiles, ConcurrentChangesFromTwoProcessesLoseNothing) {
  test::TTempFolder folder;
  const std::string master = folder.File("Master.acf");
  ASSERT_EQ(WriteAccessFileLines(master, Lines({kAdmin})), "");
  // Six users per process, so the master should end with 13 users, alice included.
  constexpr int kUsersEach = 6;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    if (children[c] == 0) {
      TScriptedAccessUI ui;
      TAccessControl access(&ui);
      access.SetMasterFile(master);
      // Each process has its own local file, so only the master is shared between them.
      access.SetLocalFile(folder.File("local" + std::to_string(c) + ".acf"));
      // The rules are lowered so that the two-letter password "pw" is accepted.
      access.SetPasswordRules(0, 0, 0, 1);
      access.ReadUsers();
      if (!access.Authenticate("alice", "alic12!!")) ::_exit(2);
      for (int u = 0; u < kUsersEach; ++u) {
        const std::string name = "p" + std::to_string(c) + "u" + std::to_string(u);
        bool done = false;
        // Up to 2000 attempts with 2 ms pauses. Clearing Messages first makes Messages[0] this
        // attempt's box, and any other failure ends the child with code 3. Codes 2, 3 and 4 tell
        // which step failed.
        for (int attempt = 0; attempt < 2000 && !done; ++attempt) {
          ui.Messages.clear();
          ui.Dialogs.push_back({Submit({{field::Name, name}, {field::UserName, name}, {field::Password, "pw"},
                                        {field::Confirm, "pw"}})});
          done = access.CreateNewUser();
          if (!done) {
            // A refused attempt may leave its script queued, so it is dropped before the next
            // attempt pushes a fresh one.
            ui.Dialogs.clear();
            if (ui.Messages.empty() || ui.Messages[0].Text != "User file is in use elsewhere. Please try again later.")
              ::_exit(3);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }
        if (!done) ::_exit(4);
      }
      ::_exit(0);
    }
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto names = UserNamesIn(master);
  // The order of the two processes' saves varies from run to run, so both lists are sorted before
  // they are compared.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{"alice"};
  for (int c = 0; c < 2; ++c)
    for (int u = 0; u < kUsersEach; ++u) expected.push_back("p" + std::to_string(c) + "u" + std::to_string(u));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace qvs
