#include "access/AccessFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/AtomicFile.h"
#include "core/FileAccess.h"

namespace qvs {
namespace {

// Far more than any list of users needs (a line is under 400 bytes); a larger file is refused
// rather than read into memory.
constexpr off_t kMaxAccessFileBytes = 64 << 20;

struct flock WholeFile(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  fl.l_pid = 0;  // must be 0 for open file description locks
  return fl;
}

}  // namespace

TAccessFileLines ReadAccessFileLines(const std::string& path) {
  TAccessFileLines result;
  TFileDescriptor fd(OpenRegularFileForReading(path, result.Error));
  if (!fd.Valid()) return result;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    result.Error = std::strerror(errno);
    return result;
  }
  if (st.st_size > kMaxAccessFileBytes) {
    result.Error = "The file is too large to be an access file (" + std::to_string(st.st_size) + " bytes)";
    return result;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.Error = std::strerror(errno);
      return result;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > static_cast<std::size_t>(kMaxAccessFileBytes)) {
      result.Error = "The file is too large to be an access file";
      return result;
    }
  }
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = bytes.size();
    std::size_t stop = end;
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    result.Lines.emplace_back(bytes, start, stop - start);
    start = last ? end : end + 1;
  }
  result.OK = true;
  return result;
}

std::string WriteAccessFileLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  std::size_t size = 0;
  for (const auto& l : lines) size += l.size() + 2;
  bytes.reserve(size);
  for (const auto& l : lines) {
    bytes += l;
    bytes += "\r\n";
  }
  // The local file's folder may not exist yet on a new account.
  std::error_code ec;
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  return WriteWholeFile(path, bytes);
}

std::string CreateEmptyAccessFile(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "";
}

bool AccessFileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

TLockState AccessFileLockState(const std::string& path, std::string* error) {
  std::string why;
  TFileDescriptor fd(OpenRegularFileForReading(path, why));
  if (!fd.Valid()) {
    if (error) *error = why;
    return TLockState::Unknown;
  }
  struct flock fl = WholeFile(F_WRLCK);
  if (::fcntl(fd.Get(), F_OFD_GETLK, &fl) != 0) {
    if (error) *error = std::strerror(errno);
    return TLockState::Unknown;
  }
  return fl.l_type == F_UNLCK ? TLockState::Free : TLockState::InUse;
}

TAccessFileLock::TOutcome TAccessFileLock::Lock(const std::string& path, std::string& error) {
  Unlock();
  error.clear();
  // A save replaces the file by a rename between our open and our lock at most a few times in a row.
  for (int attempt = 0; attempt < 20; ++attempt) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      error = std::strerror(errno);
      return TOutcome::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
      error = NotRegularFileReason(st.st_mode);
      return TOutcome::Failed;
    }
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      error = std::strerror(errno);
      return TOutcome::Failed;
    }
    TFileDescriptor held(fd);
    struct flock fl = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
      if (errno == EAGAIN || errno == EACCES) return TOutcome::InUse;
      error = std::strerror(errno);
      return TOutcome::Failed;
    }
    struct stat locked {}, named {};
    if (::fstat(fd, &locked) != 0) {
      error = std::strerror(errno);
      return TOutcome::Failed;
    }
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
      Fd = held.Release();
      return TOutcome::Locked;
    }
    // Replaced by another's save after we opened it: the lock is on a file nobody reads any more.
  }
  error = "The file keeps being replaced";
  return TOutcome::Failed;
}

void TAccessFileLock::Unlock() {
  if (Fd < 0) return;
  // Closing the last descriptor of the open file description releases the lock.
  ::close(Fd);
  Fd = -1;
}

}  // namespace qvs
