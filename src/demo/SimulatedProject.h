#pragma once
// A simulated validation of many loggers, written as logger files and a project: the workload of the
// benchmarks and of the tests that follow every number a run prints.

#include <string>

namespace qvs {

struct TSimulatedProjectShape {
  int Loggers = 200;
  int Samples = 32768;  // per quantity, up to 32768
  // Uniform: every logger a version 8 temperature and humidity logger of one-minute samples with
  // calibration points, started within a minute of the others. Varied: file versions 5 to 8, sample
  // periods of 30 s to 2 min, drift, steps, cold spots, markers, calibration points on some, a few
  // loggers disabled, and the mean of the loggers as humidity reference.
  bool Varied = false;
  // The constant references of the project (temperature and humidity).
  double ReferenceTemperature = 25.0, ReferenceHumidity = 50.0;
};

struct TSimulatedProject {
  std::string ProjectFile;
  std::string LoggerFolder;
  int LoggerFiles = 0;
};

// Writes the loggers into FOLDER/loggers and the project "Simulated validation.qvs" into the folder
// (created when missing); files already there are replaced. Throws std::runtime_error when a file
// cannot be written.
TSimulatedProject WriteSimulatedProject(const std::string& folder, const TSimulatedProjectShape& shape);

}  // namespace qvs
