#pragma once
// Writing files so that a crash never leaves half a file: project, settings and toolbar files.

#include <string>
#include <string_view>

namespace qvs {

// Writes every byte to the descriptor, retrying after interruptions. False with error set to the
// errno of the failure.
bool WriteAll(int fd, std::string_view bytes, int& error);

// Writes the bytes to a new temporary file in the folder of the target, flushes it to the disk and
// renames it over the target (the file a link points to, not the link). Returns 0 or the errno of
// the first failure; the target is untouched on failure.
int AtomicWriteFile(const std::string& target, std::string_view bytes);

}  // namespace qvs
