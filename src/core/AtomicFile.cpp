#include "core/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/FileAccess.h"

namespace qvs {
namespace {

std::string TemporaryPrefix(const std::string& base) { return "." + base + ".tmp"; }

// Removes ".<base>.tmp<pid>-<n>" files of processes that no longer run: a save killed in the middle
// (where the file system could not make an unnamed file) leaves one behind.
void RemoveStaleTemporaryFiles(const std::filesystem::path& folder, const std::string& base) {
  const std::string prefix = TemporaryPrefix(base);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) continue;
    long pid = 0;
    const auto r = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (r.ec != std::errc() || r.ptr != rest.data() + dash || pid <= 0) continue;
    if (rest.substr(dash + 1).find_first_not_of("0123456789") != std::string_view::npos) continue;
    // Another process's save in progress is left alone; so is a process this one may not signal.
    if (static_cast<pid_t>(pid) == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::filesystem::path stale = folder / std::string(name);
    struct stat st {};
    if (::lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(stale.c_str());
  }
  ::closedir(dir);
}

std::string NextTemporaryName(const std::filesystem::path& folder, const std::string& base) {
  static std::atomic<unsigned> counter{0};
  return (folder / (TemporaryPrefix(base) + std::to_string(::getpid()) + "-" + std::to_string(counter++))).string();
}

// Writes the bytes into a new file under a temporary name in the folder; 0 or the errno. With an
// unnamed file the name exists only from the link to the rename.
// Returns -1 when an unnamed file was written but could not be named (no /proc).
int WriteTemporaryFile(const std::filesystem::path& folder, const std::string& base, std::string_view bytes,
                       std::optional<mode_t> mode, bool tryUnnamed, std::string& temp) {
  int error = 0;
  temp.clear();
  int fd = tryUnnamed ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temp = NextTemporaryName(folder, base);
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
  }
  if (mode) (void)::fchmod(fd, *mode & 07777);
  bool ok = WriteAll(fd, bytes, error);
  if (ok && ::fsync(fd) != 0) ok = false, error = errno;
  if (ok && unnamed) {
    // Linking through /proc needs no privilege (linking the descriptor itself would).
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    ok = false;
    for (int attempt = 0; attempt < 100 && !ok; ++attempt) {
      temp = NextTemporaryName(folder, base);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) ok = true;
      else if (errno != EEXIST) break;
    }
    if (!ok) {
      error = errno;
      ::close(fd);
      temp.clear();
      // Without /proc the unnamed file cannot be named: write a named one instead.
      return error == ENOENT ? -1 : error;
    }
  }
  if (::close(fd) != 0 && ok) ok = false, error = errno;
  if (!ok) {
    if (!temp.empty()) ::unlink(temp.c_str());
    return error;
  }
  return 0;
}

// The descriptor a path names when it is one of the program's own ("/dev/stdout", "/dev/fd/3"),
// or -1.
int OwnDescriptorOf(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    int fd = -1;
    const char* begin = path.c_str() + prefix.size();
    const char* end = path.c_str() + path.size();
    const auto r = std::from_chars(begin, end, fd);
    if (r.ec == std::errc() && r.ptr == end && r.ptr != begin) return fd;
  }
  return -1;
}

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace

bool WriteAll(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int AtomicWriteFile(const std::string& target, std::string_view bytes) {
  namespace fs = std::filesystem;
  fs::path path(target);
  // Replace the file a link points to, not the link.
  struct stat linkInfo {};
  if (::lstat(target.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (!ec) path = resolved;
  }
  if (!path.has_filename()) return EISDIR;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string base = path.filename().string();

  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return EISDIR;

  RemoveStaleTemporaryFiles(folder, base);
  std::string temp;
  const std::optional<mode_t> mode = exists ? std::optional<mode_t>(existing.st_mode) : std::nullopt;
  int error = WriteTemporaryFile(folder, base, bytes, mode, true, temp);
  if (error == -1) error = WriteTemporaryFile(folder, base, bytes, mode, false, temp);
  if (error != 0) return error;
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    return error;
  }
  // Make the rename itself durable; a failure here no longer endangers either version.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    (void)::fsync(dirFd);
    ::close(dirFd);
  }
  return 0;
}

std::string SameFileAmong(const std::string& path, const std::vector<std::string>& files) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return {};
  for (const std::string& f : files) {
    struct stat other {};
    if (!f.empty() && ::stat(f.c_str(), &other) == 0 && other.st_dev == target.st_dev && other.st_ino == target.st_ino)
      return f;
  }
  return {};
}

std::string WriteTargetProblem(const std::string& path, const std::vector<std::string>& doNotReplace) {
  if (path.empty()) return "No file name";
  if (const std::string input = SameFileAmong(path, doNotReplace); !input.empty())
    return "It is a file the run reads (" + input + ")";
  if (OwnDescriptorOf(path) >= 0) return {};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? NotRegularFileReason(st.st_mode) : std::string();
  if (errno != ENOENT) return ErrorText(errno);
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty() && ::stat(folder.c_str(), &st) != 0) return ErrorText(errno);
  if (!folder.empty() && !S_ISDIR(st.st_mode)) return ErrorText(ENOTDIR);
  return {};
}

std::string WriteWholeFile(const std::string& path, std::string_view bytes, const std::vector<std::string>& doNotReplace) {
  if (path.empty()) return "No file name";
  if (const std::string input = SameFileAmong(path, doNotReplace); !input.empty())
    return "It is a file the run reads (" + input + ")";

  int error = 0;
  if (const int own = OwnDescriptorOf(path); own >= 0) {
    struct stat st {};
    if (::fstat(own, &st) != 0) return ErrorText(errno);
    if (!WriteAll(own, bytes, error)) return ErrorText(error);
    return {};
  }

  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return NotRegularFileReason(st.st_mode);
    // A named pipe, a terminal or a device: written where it is, never replaced by a file.
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == ENXIO && S_ISFIFO(st.st_mode)) return "Nobody reads from the named pipe";
      return ErrorText(errno);
    }
    const TFileDescriptor file(fd);
    // A reader is there: from now on the writes may wait for it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!WriteAll(fd, bytes, error)) return ErrorText(error);
    return {};
  }
  if (const int e = AtomicWriteFile(path, bytes); e != 0) return ErrorText(e);
  return {};
}

}  // namespace qvs
