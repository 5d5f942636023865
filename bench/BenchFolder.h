#pragma once
// A temporary folder for one benchmark's files, removed with them afterwards.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qvs {

struct TBenchFolder {
  TBenchFolder() {
    std::string base = std::filesystem::temp_directory_path().string() + "/qvs-bench-XXXXXX";
    if (!::mkdtemp(base.data())) std::abort();
    Path = base + "/";
  }
  ~TBenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  TBenchFolder(const TBenchFolder&) = delete;
  TBenchFolder& operator=(const TBenchFolder&) = delete;
  std::string Path;  // with its trailing "/"
};

}  // namespace qvs
