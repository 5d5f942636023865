#pragma once
// Test support for checks against 7-Zip: running a program and capturing its output, and the few
// pieces of the ZIP format needed to hand a WinZip AES block to 7-Zip and to take one out of an
// archive 7-Zip wrote (local header, the AES extra field 0x9901, central directory, end record).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace qvs::test {

struct TProgramResult {
  int ExitStatus = -1;
  std::string Output;  // standard output; standard error is discarded
};

// Runs the program (looked up in PATH) with the arguments, no shell involved.
inline TProgramResult RunProgram(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  TProgramResult r;
  if (rc != 0) {
    close(fds[0]);
    return r;
  }
  char buf[65536];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    r.Output.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline bool ProgramAvailable(const std::string& name) {
  return RunProgram({"sh", "-c", "command -v " + name}).ExitStatus == 0;
}

// The encrypted entry of an archive: the AES strength byte of its extra field, the stored
// compression method, and the entry's data (salt, verification value, encrypted bytes, code).
struct TZipAESEntry {
  std::string Name;
  std::uint8_t Strength = 0;
  std::uint16_t VendorVersion = 0;  // 1 (AE-1) or 2 (AE-2)
  std::uint16_t ActualMethod = 0;
  std::uint32_t CRC = 0;
  std::uint64_t PlainSize = 0;
  std::vector<std::uint8_t> Data;
};

namespace zip {
inline std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at + 2 > b.size()) throw std::runtime_error("zip: read past the end");
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return U16(b, at) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}
inline void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
}  // namespace zip

// The first entry of an archive, found through the central directory (so that sizes are right even
// when the local header defers them to a data descriptor).
inline TZipAESEntry ReadFirstAESEntry(const std::vector<std::uint8_t>& a) {
  using namespace zip;
  if (a.size() < 22) throw std::runtime_error("zip: too short");
  std::size_t end = a.size() - 22;
  while (U32(a, end) != 0x06054b50) {
    if (end == 0) throw std::runtime_error("zip: no end record");
    --end;
  }
  const std::size_t central = U32(a, end + 16);
  if (U32(a, central) != 0x02014b50) throw std::runtime_error("zip: no central directory");
  TZipAESEntry e;
  const std::uint16_t method = U16(a, central + 10);
  e.CRC = U32(a, central + 16);
  const std::uint32_t compressed = U32(a, central + 20);
  e.PlainSize = U32(a, central + 24);
  const std::size_t local = U32(a, central + 42);
  if (method != 99) throw std::runtime_error("zip: entry is not AES encrypted");
  if (U32(a, local) != 0x04034b50) throw std::runtime_error("zip: no local header");
  const std::uint16_t nameLength = U16(a, local + 26), extraLength = U16(a, local + 28);
  e.Name.assign(a.begin() + static_cast<std::ptrdiff_t>(local + 30),
                a.begin() + static_cast<std::ptrdiff_t>(local + 30 + nameLength));
  for (std::size_t x = local + 30 + nameLength; x + 4 <= local + 30 + nameLength + extraLength;) {
    const std::uint16_t id = U16(a, x), size = U16(a, x + 2);
    if (id == 0x9901 && size >= 7) {
      e.VendorVersion = U16(a, x + 4);
      e.Strength = a.at(x + 8);
      e.ActualMethod = U16(a, x + 9);
    }
    x += 4 + size;
  }
  const std::size_t data = local + 30 + nameLength + extraLength;
  if (data + compressed > a.size()) throw std::runtime_error("zip: entry runs past the end");
  e.Data.assign(a.begin() + static_cast<std::ptrdiff_t>(data),
                a.begin() + static_cast<std::ptrdiff_t>(data + compressed));
  return e;
}

// An archive of one stored (uncompressed) entry whose data is an AES block, in the AE-1 form (the
// plain data's CRC-32 stored, so the extractor checks it as well as the authentication code).
inline std::vector<std::uint8_t> MakeAESArchive(const std::string& name, std::uint8_t strength,
                                                const std::vector<std::uint8_t>& block, std::uint32_t plainCRC,
                                                std::uint32_t plainSize) {
  using namespace zip;
  std::vector<std::uint8_t> extra;
  Put16(extra, 0x9901);
  Put16(extra, 7);
  Put16(extra, 1);  // AE-1
  extra.push_back('A');
  extra.push_back('E');
  extra.push_back(strength);
  Put16(extra, 0);  // stored

  auto header = [&](std::vector<std::uint8_t>& b, bool central) {
    Put32(b, central ? 0x02014b50 : 0x04034b50);
    if (central) Put16(b, 51);  // made by
    Put16(b, 51);               // needed to extract
    Put16(b, 1);                // encrypted
    Put16(b, 99);               // AES
    Put16(b, 0);                // time
    Put16(b, 0x21);             // date 1980-01-01
    Put32(b, plainCRC);
    Put32(b, static_cast<std::uint32_t>(block.size()));
    Put32(b, plainSize);
    Put16(b, static_cast<std::uint32_t>(name.size()));
    Put16(b, static_cast<std::uint32_t>(extra.size()));
    if (central) {
      Put16(b, 0);  // comment
      Put16(b, 0);  // disk
      Put16(b, 0);  // internal attributes
      Put32(b, 0);  // external attributes
      Put32(b, 0);  // local header offset
    }
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), extra.begin(), extra.end());
  };
  std::vector<std::uint8_t> a;
  header(a, false);
  a.insert(a.end(), block.begin(), block.end());
  const std::size_t central = a.size();
  header(a, true);
  const std::size_t centralSize = a.size() - central;
  Put32(a, 0x06054b50);
  Put16(a, 0);
  Put16(a, 0);
  Put16(a, 1);
  Put16(a, 1);
  Put32(a, static_cast<std::uint32_t>(centralSize));
  Put32(a, static_cast<std::uint32_t>(central));
  Put16(a, 0);
  return a;
}

}  // namespace qvs::test
