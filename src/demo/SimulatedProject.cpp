/*
 * Builds a benchmark or test project of many simulated loggers. WriteSimulatedProject picks
 * UniformLogger or VariedLogger for each index, writes each description as a legacy logger file,
 * and registers it in the data file list under a position ID. It then overrides the defaults from
 * ApplyNewProjectValues with fixed references and limits, and saves the project. Every logger's
 * values derive from its index alone, so the same shape always yields the same files.
 */
#include "demo/SimulatedProject.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "core/QVSContext.h"
#include "core/SilentConsole.h"
#include "datafiles/LoggerSimulator.h"
#include "project/Project.h"

namespace qvs {
namespace {

const TDateTime kFirstSample = EncodeDateTime(2025, 6, 2, 8, 0, 0);

// Only the index varies the loggers. The start offset (i % 30) * 2 s stays under a minute, e.g. i
// = 29 gives 58 s. The temperature base spans 24.80 to 25.20 (i = 0 gives 24.80, i = 20 gives
// 25.00).
sim::TLoggerDescription UniformLogger(int i, int samples) {
  sim::TLoggerDescription d;
  d.Version = 8;
  d.SerialNumber = sim::MakeSerialNumber(4, 400000 + static_cast<unsigned>(i), 2);
  d.Logging = sim::TLogging::TemperatureHumidity;
  d.SampleCount = samples;
  d.SamplePeriodSeconds = 60;
  d.FirstSampleTime = kFirstSample + (i % 30) * 2 * kOneSecond;
  d.Temperature.Base = 25.0 + 0.01 * (i % 41 - 20);
  d.Temperature.NoiseStdDev = 0.05;
  d.Temperature.NoiseSeed = static_cast<std::uint64_t>(i) + 1;
  d.Humidity.Base = 50.0 + 0.05 * (i % 31 - 15);
  d.Humidity.NoiseStdDev = 0.4;
  // The offset of 100001 keeps humidity seeds apart from the temperature seeds i + 1 for any index
  // below 100000.
  d.Humidity.NoiseSeed = static_cast<std::uint64_t>(i) + 100001;
  d.TemperaturePoints = {{0.0, 0.12}, {20.0, -0.08}, {40.0, 0.05}};
  d.HumidityPoints = {{30.0, 1.2}, {70.0, -0.8}};
  d.ManufactureDate = EncodeDate(2025, 1, 6);
  d.RecalPeriodDays = 365;
  d.GraceDays = 30;
  return d;
}

// Each characteristic cycles on its own modulus, so neighbouring loggers differ in several ways at
// once. Versions run 5, 6, 7, 8 by i % 4, and only versions 7 and 8 log humidity. For example, i =
// 3 is version 8 and logs humidity only, because 3 % 9 == 3.
sim::TLoggerDescription VariedLogger(int i, int samples) {
  sim::TLoggerDescription d;
  d.Version = 5 + i % 4;
  const bool both = d.Version >= 7;
  d.SerialNumber = sim::MakeSerialNumber(both ? 4 : 1, 500000 + static_cast<unsigned>(i), both ? 2 : 0);
  d.Logging = both ? (i % 9 == 3 ? sim::TLogging::Humidity : sim::TLogging::TemperatureHumidity)
                   : sim::TLogging::Temperature;
  static constexpr int kPeriods[] = {60, 60, 120, 30, 60, 90};
  d.SamplePeriodSeconds = kPeriods[i % 6];
  // This shortens the record by a fiftieth of the requested samples per step of i % 5. With 32768
  // samples, i = 4 gives 32768 - 4 * 655 = 30148.
  d.SampleCount = samples - (i % 5) * (samples / 50);
  // Adds 17 s steps and subtracts whole hours, so some loggers start up to two hours before
  // kFirstSample. For example, i = 14 starts 17 s minus 2 h from it.
  d.FirstSampleTime = kFirstSample + (i % 13) * 17 * kOneSecond - (i % 3) * kOneHour;
  d.Temperature.Base = 24.5 + 0.03 * (i % 23);
  d.Temperature.NoiseStdDev = 0.02 + 0.01 * (i % 4);
  d.Temperature.NoiseSeed = static_cast<std::uint64_t>(i) * 7 + 3;
  d.Temperature.DriftPerDay = i % 7 == 2 ? 0.4 : 0.0;
  if (i % 5 == 1) d.Temperature.Steps = {{10.0, 0.3}};
  if (i % 6 == 4) d.Temperature.ColdSpots = {{5.0, 1.5, 2.0 + 0.1 * i}};
  d.Humidity.Base = 55.0 + 0.2 * (i % 11);
  d.Humidity.NoiseStdDev = 0.3;
  d.Humidity.NoiseSeed = static_cast<std::uint64_t>(i) * 11 + 5;
  d.Humidity.DriftPerDay = i % 4 == 1 ? -1.2 : 0.0;
  if (i % 3 == 0) d.TemperaturePoints = {{0.0, 0.1}, {25.0, -0.15}, {50.0, 0.05}};
  if (i % 3 == 1) d.TemperaturePoints = {{20.0, 0.25}};
  // Even i combined with version 7 or 8 means i % 4 == 2, so only version 7 loggers get humidity
  // points.
  if (both && i % 2 == 0) d.HumidityPoints = {{40.0, 1.5}, {80.0, -1.0}};
  if (i % 4 == 0) d.Markers = {5, 5, 40, 41, 41, 41};
  d.ManufactureDate = EncodeDate(2024, 7, 1) + i;
  d.RecalPeriodDays = 365;
  d.GraceDays = 30;
  return d;
}

}  // namespace

TSimulatedProject WriteSimulatedProject(const std::string& folderText, const TSimulatedProjectShape& shape) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::absolute(folderText).lexically_normal();
  const fs::path loggers = folder / "loggers";
  std::error_code ec;
  fs::create_directories(loggers, ec);
  if (ec) throw std::runtime_error("cannot create " + loggers.string() + ": " + ec.message());

  TSilentConsole console;
  TQVSContext ctx(console);
  TProjectState state;
  ApplyNewProjectValues(ctx.Options, ctx.DataFileList, kFirstSample);
  for (int i = 0; i < shape.Loggers; ++i) {
    const sim::TLoggerDescription d =
        shape.Varied ? VariedLogger(i, shape.Samples) : UniformLogger(i, shape.Samples);
    // "logger" plus at least four digits plus ".kv" fits comfortably in 32 bytes, and zero-padding
    // keeps names sorted up to 9999.
    char name[32];
    std::snprintf(name, sizeof name, "logger%04d.kv", i + 1);
    const std::string path = (loggers / name).string();
    sim::WriteLegacyFile(d, path);
    auto entry = std::make_unique<TQVSDataSet>();
    entry->ID = "Position " + std::to_string(i + 1);
    // In the varied shape every tenth position (10, 20, ...) is disabled.
    entry->Enabled = !shape.Varied || i % 10 != 9;
    ctx.DataFileList.AddEntry(path, std::move(entry));
  }

  TProjectOptions& o = ctx.Options;
  o.Client = "Simulated client";
  o.Site = "Simulated site";
  o.Description = {"A simulated validation of " + std::to_string(shape.Loggers) + " loggers"};
  o.ReportNotes.clear();
  o.ReportKind = rkTemperatureAndHumidity;
  o.TemperatureReference.Source = rdsConstant;
  o.TemperatureReference.Constant = shape.ReferenceTemperature;
  // The humidity constant is still stored in the varied shape, even though the mean of the loggers
  // is the source there.
  o.HumidityReference.Source = shape.Varied ? rdsMean : rdsConstant;
  o.HumidityReference.Constant = shape.ReferenceHumidity;
  o.SummaryEntireLoggerRecord = true;
  o.SummaryUpperTemperatureLimit = 25.5;
  o.SummaryLowerTemperatureLimit = 24.5;
  o.SummaryUpperHumidityLimit = 60.0;
  o.SummaryLowerHumidityLimit = 40.0;
  o.SummaryDontReportDifferentSampleRates = true;

  const std::string projectFile = (folder / "Simulated validation.qvs").string();
  // The trailing slash matters because ProjectFolder is a folder prefix.
  state.ProjectFolder = folder.string() + "/";
  if (!SaveProject(ctx, state, projectFile))
    throw std::runtime_error("cannot write " + projectFile + ": " + state.LastError);
  return {projectFile, loggers.string(), shape.Loggers};
}

}  // namespace qvs
