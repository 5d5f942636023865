#pragma once
// The access files on disk: their lines, and the lock that lets one workstation at a time change the
// users of a master file that several workstations share.
//
// The lock is an open file description lock (fcntl F_OFD_SETLK, a write lock over the whole file)
// held on the master file while a user change is made. It is advisory: it stops other copies of
// this program (in this process, other processes and other machines that share the folder), never a
// reader, and never a program that does not ask for it. Readers take no lock at all, because a
// save replaces the master file by a rename: a reader sees either the old or the new file whole.
// Since the rename gives the path a new file, a locker checks after locking that the file it locked
// is still the one the path names, and tries again otherwise.
//
// Shared folders: on an NFS mount the lock reaches the server (NFSv4 byte-range locks, or the NLM
// lock manager for NFSv3) and works between machines, unless the folder is mounted with "nolock"
// or "local_lock=all", when it only works between programs on one machine. On an SMB (cifs) mount
// the lock becomes an SMB byte-range lock on the server and works between machines, unless the
// folder is mounted with "nobrl", when it only works on one machine. A program on a Windows machine
// that opens the file with share modes does not see the lock.

#include <string>
#include <vector>

namespace qvs {

// The lines of an access file (CR LF or LF ends a line; a last line without an end is a line).
struct TAccessFileLines {
  bool OK = false;
  std::vector<std::string> Lines;
  std::string Error;  // why the file could not be read
};
TAccessFileLines ReadAccessFileLines(const std::string& path);

// Writes the lines, each ended by CR LF, replacing the file whole (its folder is made when missing).
// "" or why it failed.
std::string WriteAccessFileLines(const std::string& path, const std::vector<std::string>& lines);

// Creates an empty file where none exists (its folder too). "" or why it failed.
std::string CreateEmptyAccessFile(const std::string& path);

// Whether the path names a file that exists (of any kind).
bool AccessFileExists(const std::string& path);

// Whether another open file description holds the lock on the file now.
enum class TLockState { Free, InUse, Unknown };
TLockState AccessFileLockState(const std::string& path, std::string* error = nullptr);

// The lock on a master file while this workstation changes users.
class TAccessFileLock {
 public:
  enum class TOutcome { Locked, InUse, Failed };

  TAccessFileLock() = default;
  ~TAccessFileLock() { Unlock(); }
  TAccessFileLock(const TAccessFileLock&) = delete;
  TAccessFileLock& operator=(const TAccessFileLock&) = delete;

  // Opens the file for reading and writing and takes the lock without waiting. InUse when another
  // holds it; Failed (with error) when the file cannot be opened for writing or locked.
  TOutcome Lock(const std::string& path, std::string& error);
  void Unlock();
  bool Held() const { return Fd >= 0; }
  // The descriptor that holds the lock (for debug lines), -1 when none.
  int Handle() const { return Fd; }

 private:
  int Fd = -1;
};

}  // namespace qvs
