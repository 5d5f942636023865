#pragma once
// Running qvs-cli inside a test: the arguments in, the exit status and both outputs back.

#include <sstream>
#include <string>
#include <vector>

#include "Workstation.h"
#include "cli/Commands.h"

namespace qvs::cli::test {

// Every test process runs qvs-cli on a workstation of its own (never the user's real folders).
inline qvs::test::TIsolatedWorkstation& ProcessWorkstation() {
  static qvs::test::TIsolatedWorkstation workstation;
  return workstation;
}

struct TCliResult {
  int Status;
  std::string Out;
  std::string Err;
};

inline TCliResult Cli(const std::vector<std::string>& args) {
  ProcessWorkstation();
  std::ostringstream out, err;
  const int status = RunCommandLine(args, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace qvs::cli::test
