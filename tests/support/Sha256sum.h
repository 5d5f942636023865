#pragma once
// The SHA-256 of a file as the system's own sha256sum tool gives it: a check of the program's hashes
// by an implementation it shares nothing with.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qvs::test {

// The lower-case hex SHA-256 of the file, or "" (with a test failure) when sha256sum cannot tell.
inline std::string Sha256sum(const std::string& path) {
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  FILE* pipe = ::popen(("sha256sum -b " + quoted + " 2>/dev/null").c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "sha256sum cannot be started";
    return "";
  }
  char out[65] = {};
  const std::size_t n = std::fread(out, 1, 64, pipe);
  const int status = ::pclose(pipe);
  if (n != 64 || status != 0) {
    ADD_FAILURE() << "sha256sum " << path << " failed";
    return "";
  }
  return std::string(out, 64);
}

}  // namespace qvs::test
