// Writes the simulated project that the whole-process comparison (whole-run.sh) runs:
//   bench_write_project FOLDER [LOGGERS [SAMPLES]]
// LOGGERS temperature and humidity loggers of SAMPLES samples each (default 200 and 32768), with a
// constant reference. Prints the project file's path.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "demo/SimulatedProject.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::cerr << "usage: bench_write_project FOLDER [LOGGERS [SAMPLES]]\n";
    return 1;
  }
  qvs::TSimulatedProjectShape shape;
  if (argc > 2) shape.Loggers = std::atoi(argv[2]);
  if (argc > 3) shape.Samples = std::atoi(argv[3]);
  if (shape.Loggers < 1 || shape.Samples < 1 || shape.Samples > 32768) {
    std::cerr << "bench_write_project: LOGGERS must be at least 1 and SAMPLES 1..32768\n";
    return 1;
  }
  try {
    std::cout << qvs::WriteSimulatedProject(argv[1], shape).ProjectFile << "\n";
  } catch (const std::exception& e) {
    std::cerr << "bench_write_project: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
