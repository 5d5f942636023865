/*
 * Makes a unique folder under the system temporary directory, creates files, named pipes and links
 * inside it for a test, and deletes it with all its contents when the object is destroyed;
 * ReadWholeFile returns a file's raw bytes.
 */
#include "TempFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace qvs::test {

TTempFolder::TTempFolder() {
  std::string base = std::filesystem::temp_directory_path().string() + "/qvs-test-XXXXXX";
  // mkdtemp fills in the XXXXXX of base in place, so base names the created folder afterwards.
  if (!mkdtemp(base.data())) throw std::runtime_error("cannot create a temporary folder");
  Root = base;
}

TTempFolder::~TTempFolder() {
  std::error_code ec;
  // Owner permissions are restored first so remove_all can enter folders a test made unreadable;
  // the error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(Root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(Root, ec);
}

std::string TTempFolder::Write(std::string_view name, std::string_view bytes) const {
  const auto p = Root / std::string(name);
  // A name such as "a/b.txt" creates "a" first.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
  return p.string();
}

std::string TTempFolder::MakeFifo(std::string_view name) const {
  const std::string p = (Root / std::string(name)).string();
  if (::mkfifo(p.c_str(), 0600) != 0) throw std::runtime_error("cannot make the named pipe " + p);
  return p;
}

std::string TTempFolder::Link(std::string_view name, const std::string& target) const {
  const auto p = Root / std::string(name);
  std::filesystem::create_symlink(target, p);
  return p.string();
}

// A file that cannot be opened gives an empty string.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace qvs::test
