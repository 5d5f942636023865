// Writing files the way the program writes every file: whole or not at all, never blocking on a
// named pipe, never over a file the run reads, and leaving no temporary files behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "Watchdog.h"
#include "core/AtomicFile.h"
#include "core/FileAccess.h"

namespace qvs {
namespace {

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the work in a child process whose files may grow to at most limit bytes. With SIGXFSZ
// ignored a write beyond it fails with "File too large", as on a full disk; with the signal's
// default action the child is killed in the middle of the write, as a program killed while saving.
// Returns the child's exit status, or 128 + the signal that ended it.
int InChildWithFileSizeLimit(rlim_t limit, bool killedByTheLimit, const std::function<int()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, killedByTheLimit ? SIG_DFL : SIG_IGN);
    const rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
    ::_exit(work());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(WriteWholeFile, ReplacesARegularFileWholeAndKeepsItsPermissions) {
  test::TTempFolder dir;
  const std::string path = dir.Write("report.txt", "old report");
  ::chmod(path.c_str(), 0640);
  EXPECT_EQ(WriteWholeFile(path, "new report"), "");
  EXPECT_EQ(test::ReadWholeFile(path), "new report");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"report.txt"});
  EXPECT_EQ(WriteWholeFile(dir.File("new.txt"), "x"), "");
  EXPECT_EQ(test::ReadWholeFile(dir.File("new.txt")), "x");
}

// A full disk (here a file size limit) fails the write with the system's reason and leaves the old
// file as it was, with no partial file and no temporary file beside it.
TEST(WriteWholeFile, AWriteThatFailsLeavesTheOldFileWholeAndSaysWhy) {
  test::TTempFolder dir;
  const std::string path = dir.Write("report.txt", "old report");
  const std::string big(100'000, 'x');
  const int status = InChildWithFileSizeLimit(4096, false, [&] {
    const std::string error = WriteWholeFile(path, big);
    return error == "File too large" ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(test::ReadWholeFile(path), "old report");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"report.txt"});
}

// A save killed in the middle of writing leaves no temporary file: it has no name until the moment
// before the rename.
TEST(WriteWholeFile, ASaveKilledWhileWritingLeavesNothingBehind) {
  test::TTempFolder dir;
  const std::string path = dir.Write("P.qvs", "<QVSProject/>");
  const int status = InChildWithFileSizeLimit(4096, true, [&] {
    (void)WriteWholeFile(path, std::string(100'000, 'x'));
    return 0;
  });
  EXPECT_EQ(status, 128 + SIGXFSZ);
  EXPECT_EQ(test::ReadWholeFile(path), "<QVSProject/>");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"P.qvs"});
}

// Temporary files of the program's naming left by a process that no longer runs are removed by the
// next save; those of a running process are not touched.
TEST(WriteWholeFile, TheNextSaveRemovesTemporaryFilesOfProcessesThatEnded) {
  test::TTempFolder dir;
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string stale = dir.Write(".P.qvs.tmp" + std::to_string(ended) + "-7", std::string(1000, 'x'));
  const std::string running = dir.Write(".P.qvs.tmp" + std::to_string(::getppid()) + "-3", "y");
  const std::string other = dir.Write(".Q.qvs.tmp" + std::to_string(ended) + "-1", "z");
  EXPECT_EQ(WriteWholeFile(dir.File("P.qvs"), "<QVSProject/>"), "");
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_TRUE(std::filesystem::exists(other));  // another file's
}

TEST(WriteWholeFile, ANamedPipeIsWrittenWhereItIsAndNeverBlocks) {
  test::TTempFolder dir;
  const test::TBlockingWatchdog watchdog;
  const std::string pipe = dir.MakeFifo("report.txt");
  EXPECT_EQ(WriteWholeFile(pipe, "report"), "Nobody reads from the named pipe");
  struct stat st {};
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // not replaced by a regular file
  // With a reader the bytes go through the pipe.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(WriteWholeFile(pipe, "report"), "");
  char buffer[16] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer), "report");
  ::close(reader);
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(WriteWholeFile, DevicesDescriptorsAndFolders) {
  test::TTempFolder dir;
  EXPECT_EQ(WriteWholeFile("/dev/full", "x"), "No space left on device");
  EXPECT_EQ(WriteWholeFile("/dev/null", "x"), "");
  EXPECT_EQ(WriteWholeFile(dir.Folder(), "x"), "It is a folder, not a file");
  EXPECT_EQ(WriteWholeFile(dir.File("no-folder/r.txt"), "x"), "No such file or directory");
  // "/dev/fd/N" is this program's own descriptor N, not a file opened anew.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(WriteWholeFile("/dev/fd/" + std::to_string(fds[1]), "through"), "");
  ::close(fds[1]);
  char buffer[16] = {};
  EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), 7);
  EXPECT_EQ(std::string(buffer), "through");
  ::close(fds[0]);
}

// However the target is spelled (through a link, through "link/.."), a file the run reads is never
// written over.
TEST(WriteWholeFile, RefusesTheFilesTheRunReads) {
  test::TTempFolder dir;
  const std::string project = dir.Write("site/P.qvs", "<QVSProject/>");
  const std::string data = dir.Write("site/loggers/a.kv", "VELQOR");
  dir.Link("link", (dir.Path() / "site" / "loggers").string());
  const std::vector<std::string> inputs{project, data};
  for (const std::string& target :
       {project, dir.File("site/./P.qvs"), dir.File("link/../P.qvs"), dir.File("link/a.kv"), dir.Link("alias.qvs", project)}) {
    SCOPED_TRACE(target);
    const std::string reason = WriteWholeFile(target, "report", inputs);
    EXPECT_EQ(reason.rfind("It is a file the run reads (", 0), 0u) << reason;
    EXPECT_EQ(WriteTargetProblem(target, inputs), reason);
  }
  EXPECT_EQ(test::ReadWholeFile(project), "<QVSProject/>");
  EXPECT_EQ(test::ReadWholeFile(data), "VELQOR");
  EXPECT_EQ(WriteTargetProblem(dir.File("site/report.txt"), inputs), "");
  EXPECT_EQ(WriteTargetProblem(dir.File("none/report.txt"), inputs), "No such file or directory");
  EXPECT_EQ(WriteTargetProblem(dir.Folder(), inputs), "It is a folder, not a file");
}

}  // namespace
}  // namespace qvs
