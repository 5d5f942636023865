#pragma once
// Opening the files the program reads from outside: only regular files are read, and nothing on
// the way may block (a named pipe nobody writes to, a terminal, a device) or touch a device.

#include <string>

namespace qvs {

// What a file system object is, for messages: "a folder", "a named pipe", "a character device",
// "a block device", "a socket", "a regular file" or "a special file".
std::string FileKindText(unsigned mode);

// The reason a path that exists is not a regular file ("It is a folder", "It is a named pipe, not a
// regular file", ...), or "" when it is one.
std::string NotRegularFileReason(unsigned mode);

// Opens a regular file for reading (close-on-exec). Anything else is refused before it is opened
// for reading in a way that could block: the path's status is checked first, then the file is
// opened without blocking and checked again (it may have been replaced in between). Returns the
// descriptor, or -1 with the reason in error: NotRegularFileReason or the system's error text.
int OpenRegularFileForReading(const std::string& path, std::string& error);

// Owns a file descriptor and closes it.
class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int fd) : Fd(fd) {}
  ~TFileDescriptor() { Reset(); }
  TFileDescriptor(TFileDescriptor&& other) noexcept : Fd(other.Release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;

  int Get() const { return Fd; }
  bool Valid() const { return Fd >= 0; }
  int Release() {
    const int fd = Fd;
    Fd = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int Fd = -1;
};

}  // namespace qvs
