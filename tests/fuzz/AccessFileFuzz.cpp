// Access files from anywhere: the bytes are the master file. Reading must give the built-in account
// and one item per line, and the grid, a login attempt and a save must cope with whatever was read.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "access/AccessControl.h"
#include "access/AccessFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvs;
  static const std::string folder = [] {
    std::string base = std::filesystem::temp_directory_path().string() + "/qvs-fuzz-acf-XXXXXX";
    if (!::mkdtemp(base.data())) std::abort();
    return base + "/";
  }();
  const std::string master = folder + "Master.acf", local = folder + "Local.acf";
  {
    std::ofstream out(master, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::filesystem::remove(local);
  const TAccessFileLines lines = ReadAccessFileLines(master);
  if (!lines.OK) std::abort();
  TAccessControl access;
  access.SetMasterFile(master);
  access.SetLocalFile(local);
  access.ReadUsers();
  // Lines of the master, or (an empty master) of the local file created empty.
  if (access.Users().Count() != lines.Lines.size() + 1) std::abort();
  const TUserRecord builtIn = BuiltInAccount();
  if (!access.Authenticate(builtIn.UserName, builtIn.Password)) std::abort();
  (void)access.FillUserGrid();
  (void)access.Authenticate("", "");
  // Saving writes back every line as it was read.
  if (!access.SaveUsers()) std::abort();
  const TAccessFileLines saved = ReadAccessFileLines(master);
  if (!saved.OK || saved.Lines != access.Users().FileLines()) std::abort();
  return 0;
}
