#pragma once
// A reference thermometer on a pseudo-terminal, for tests and for trying the recorder without
// hardware: it answers "*IDN?" with its identification and sends one reading line a second.

#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace qvs {

struct TInstrumentSimulatorOptions {
  std::string Identification = "HART Scientific,1529 Chub-E4,A3C271,2.01";
  double StartValue = 25;   // degrees Celsius
  char Unit = 'C';          // the unit of the lines: C, F or K
  double Noise = 0;         // standard deviation of each reading, degrees Celsius
  double DriftPerHour = 0;  // degrees Celsius per hour
  int Interval = 1000;      // milliseconds between lines
  int MalformedEvery = 0;   // every n-th line is malformed (0: none)
  int SilentAfter = 0;      // after this many lines (0: never) ...
  int SilentFor = 0;        // ... send nothing for this many milliseconds, then go on
  std::uint32_t Seed = 1;
};

// An open pseudo-terminal: the instrument's end, and the device a program opens as its serial port.
struct TPseudoTerminal {
  int Master = -1;
  int Slave = -1;  // held open so that the port survives the reader closing and opening it again
  std::string Device;
  std::string Error;  // why it could not be opened (Master is -1 then)
  void Close();
};
TPseudoTerminal OpenPseudoTerminal();

class TInstrumentSimulator {
 public:
  explicit TInstrumentSimulator(TInstrumentSimulatorOptions options);

  // The next line the instrument sends (with CR LF), and the reading it holds in degrees Celsius
  // (NaN for a malformed line).
  std::string NextLine(double& celsius);
  // Answers requests and sends lines on `fd` until `stop` is set or the other end is gone for good;
  // `onSent` sees each line sent (or "(silent)" when a silence begins).
  void Run(int fd, const std::atomic<bool>& stop, const std::function<void(const std::string&)>& onSent = {});

  int LinesSent() const { return Lines; }

 private:
  TInstrumentSimulatorOptions Options;
  std::mt19937 Random;
  int Lines = 0;
};

}  // namespace qvs
