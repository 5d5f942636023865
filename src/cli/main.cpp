// qvs-cli: the headless front end. `qvs-cli <command> [options]`; `qvs-cli --help` lists the commands
// and `qvs-cli <command> --help` explains one.

#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"

int main(int argc, char** argv) {
  return qvs::cli::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
