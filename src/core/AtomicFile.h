#pragma once
// Writing files so that a failure never leaves half a file: reports, simulated files, the demo, and
// the project, settings and toolbar files.

#include <string>
#include <string_view>
#include <vector>

namespace qvs {

// Writes every byte to the descriptor, retrying after interruptions. False with error set to the
// errno of the failure.
bool WriteAll(int fd, std::string_view bytes, int& error);

// Writes the bytes to a temporary file in the folder of the target, flushes it to the disk and
// renames it over the target (the file a link points to, not the link). Returns 0 or the errno of
// the first failure; the target is untouched on failure. The temporary file is made without a name
// where the file system allows it, so a program killed while writing leaves nothing behind; it is
// named only just before the rename (".<name>.tmp<process>-<n>"). Such names left by a process that
// no longer runs are removed first.
int AtomicWriteFile(const std::string& target, std::string_view bytes);

// Writes a whole file the way the program writes every file it makes, and returns "" or why it
// could not (the system's error text, or what the target is):
// - a target that does not exist or is a regular file gets the bytes by AtomicWriteFile, so an old
//   file stays whole until the new one is complete (a full disk never leaves a partial file);
// - a target that exists and is not a regular file (a named pipe, a terminal, a device) is written
//   directly and never replaced by a regular file; it is opened without blocking, so a named pipe
//   nobody reads is an error, not a hang; "/dev/stdout", "/dev/stderr" and "/dev/fd/N" are the
//   program's own open descriptors;
// - a folder is refused, and so is a target that is the same file as one of doNotReplace (the files
//   a run reads), however either path is spelled.
std::string WriteWholeFile(const std::string& path, std::string_view bytes,
                           const std::vector<std::string>& doNotReplace = {});

// The first of the files that is the same file on disk as the path (links followed), or "" when none
// is or the path does not exist.
std::string SameFileAmong(const std::string& path, const std::vector<std::string>& files);

// Why WriteWholeFile would refuse the target, found before the work that makes the bytes: a folder,
// one of doNotReplace, or a folder to write into that does not exist. "" when none holds (the write
// may still fail, for example on a full disk).
std::string WriteTargetProblem(const std::string& path, const std::vector<std::string>& doNotReplace = {});

}  // namespace qvs
