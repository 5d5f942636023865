// qvs-cli reference: the live reference instrument without a window. `record` runs the reference
// thread and records every reading into the reference sample log until it is stopped; `simulate`
// plays an instrument on a pseudo-terminal; `ports` lists the serial ports.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <thread>

#include "cli/CliValues.h"
#include "cli/Commands.h"
#include "cli/Workstation.h"
#include "core/DateTime.h"
#include "core/Format.h"
#include "core/ProgramSettings.h"
#include "core/StreamConsole.h"
#include "core/TextForms.h"
#include "project/EventLog.h"
#include "reference/InstrumentSimulator.h"
#include "reference/ReferenceWorkerThread.h"
#include "reference/SerialInterface.h"
#include "services/ReferenceMessageHandler.h"

namespace qvs::cli {
namespace {

// Set by Ctrl-C and SIGTERM; the commands' loops look at it.
std::atomic<bool> gStopRequested{false};

// Does nothing but an atomic store to the flag; the extern "C" linkage matches the handler type
// that std::signal takes.
extern "C" void OnStopSignal(int) { gStopRequested.store(true); }

// Ctrl-C and SIGTERM end the command's loop for as long as the object lives.
class TStopSignals {
 public:
  // The flag is cleared before the handlers are installed, so a stop left over from an earlier
  // command does not end the new loop at once; the handlers that were in place are kept so the
  // destructor can put them back.
  TStopSignals() {
    gStopRequested.store(false);
    OldInt = std::signal(SIGINT, OnStopSignal);
    OldTerm = std::signal(SIGTERM, OnStopSignal);
  }
  // Puts back the handlers saved by the constructor, so once the object is gone Ctrl-C and SIGTERM
  // act as they did before.
  ~TStopSignals() {
    std::signal(SIGINT, OldInt);
    std::signal(SIGTERM, OldTerm);
  }
  // Copying is deleted because each copy would put back the same saved handlers in its own
  // destructor.
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

 private:
  void (*OldInt)(int) = SIG_DFL;
  void (*OldTerm)(int) = SIG_DFL;
};

using TSteady = std::chrono::steady_clock;

// Turns an option's duration text into seconds; text that does not parse, or gives zero or a
// negative time, becomes a usage error naming the option and the text.
double DurationOption(const std::string& option, const std::string& text) {
  const auto seconds = ParseDuration(text, 1);
  if (!seconds || *seconds <= 0)
    throw EUsage(option + " expects a duration such as 30s, 10m or 2h, not '" + text + "'");
  return *seconds;
}

// A limit of 0 means no limit, which is what an empty --for gives; otherwise it is true once that
// many seconds have passed on the steady clock, e.g. 10.2 s after the start with a limit of 10.
bool TimeIsUp(TSteady::time_point started, double seconds) {
  return seconds > 0 && std::chrono::duration<double>(TSteady::now() - started).count() >= seconds;
}

// ---------------------------------------------------------------------------------------------
// record

struct TRecordOptions {
  // Empty means the ReferenceCOMPort setting is used.
  std::string Port;
  bool Simulate = false;
  double StartValue = 25;
  // Set by the action from the parser's count, because a given 25 cannot be told from the default
  // 25 in StartValue.
  bool StartValueGiven = false;
  std::string LogFolder;
  // The raw --for text, parsed in Record; empty means run until stopped.
  std::string For;
  bool Quiet = false;
  bool NoCorrection = false;
  bool Debug = false;
  TWorkstationOptions Workstation;
};

const char* const kRecordText =
    R"(Reads the reference thermometer on a serial port and records every valid reading, with the
reference correction of the workstation's settings, in the workstation's reference sample log,
printing each reading and each change of status; with --simulate (or the "SimulateReference"
setting) a simulated instrument drifts around a start value instead. It runs until Ctrl-C or
SIGTERM (or for the --for time), then stops the reading thread and closes the log cleanly. A port
that fails or disappears (a USB adapter unplugged) is opened again every second until it returns.
A project whose temperature reference is the recorded log (RefTSource=log) reads these readings
in 'qvs-cli run' on this workstation, or with 'qvs-cli run --sample-log DIR' elsewhere.
The port, the simulation and its start value default to the settings "ReferenceCOMPort",
"SimulateReference" and "SimulatedReferenceTemperature" ('qvs-cli settings').
Example: qvs-cli reference record --port /dev/ttyUSB0)";

const char* const kRecordExit =
    R"(Exit status: 0 recording stopped by Ctrl-C, SIGTERM or the end of --for; 1 bad options (also no
port selected); 2 the reference sample log could not be opened.)";

// Runs one recording from the options and streams it is given by reference, so it must not outlive
// them; Show keeps the last status, last error and reading count from one message to the next.
class TRecorder {
 public:
  TRecorder(const TRecordOptions& o, const TCommandIO& io) : O(o), Io(io), Out(io.Out), Err(io.Err) {}

  int Record() {
    // --for is parsed before anything is opened, so a bad duration ends as a usage error with
    // nothing to close.
    const double forSeconds = O.For.empty() ? 0 : DurationOption("--for", O.For);
    TStreamConsole console(Out, Err);
    console.Quiet = O.Quiet;
    console.LogDebugEvents = O.Debug;
    TWorkstation workstation(console, Io, O.Workstation, O.Debug, TFormatSettings::FromLocale());
    TApplication& app = workstation.App();
    // The handler reads the correction from a copy: a command-line choice is not saved.
    TProgramSettings settings = app.Settings();
    if (O.NoCorrection) settings.ApplyTCorrectionWhenLogging = false;

    TReferenceThreadOptions t;
    // Either the flag or the setting turns simulation on; the flag cannot turn a simulating
    // setting off.
    t.Simulate = O.Simulate || settings.SimulateReference;
    t.SimulatedStartValue = O.StartValueGiven ? O.StartValue : settings.SimulatedReferenceTemperature;
    t.FormatSettings = app.Context().FormatSettings;
    std::string device;
    if (!t.Simulate) {
      // The port list is read only for a real instrument, and it is what a port number is looked
      // up in.
      const auto ports = SerialPortList();
      // Without --port, a setting below 1 means no port is chosen, and this is a usage error (exit
      // 1).
      if (O.Port.empty() && settings.ReferenceCOMPort < 1)
        throw EUsage("no serial port is selected in the settings (ReferenceCOMPort); give --port");
      // The setting's number goes in as text, e.g. 3 becomes "3", and is resolved against the same
      // list as a --port value.
      t.Port = O.Port.empty() ? std::to_string(settings.ReferenceCOMPort) : O.Port;
      device = SerialPortDevice(t.Port, ports);
      if (device.empty())
        throw EUsage("--port " + t.Port + ": the machine has " + std::to_string(ports.size()) +
                     " serial ports ('qvs-cli reference ports' lists them); give a number from the list or a "
                     "device path");
    }

    // The workstation's reference sample log, or the one in --log-folder.
    std::unique_ptr<TEventLogFile> ownLog;
    // By default this is the workstation's log, which can be null; --log-folder replaces it with a
    // log that this method owns and closes.
    TEventLogFile* log = app.SampleLog();
    if (!O.LogFolder.empty()) {
      TEventLogOptions logOptions;
      // Problems the log reports are written to Err with the command's prefix; the lambda uses
      // this, which lives as long as ownLog.
      logOptions.OnProblem = [this](const std::string& text) { Err << "qvs-cli reference record: " << text << "\n"; };
      ownLog = TEventLogFile::OpenEventLog(O.LogFolder, kSampleLogPrefix, kEventLogMaxLines, false, logOptions);
      log = ownLog.get();
    }
    // Covers both a workstation without a log and a --log-folder log that failed to open; this
    // returns kExitFailed, which the exit text gives as 2.
    if (!log) {
      Err << "qvs-cli reference record: cannot open the reference sample log"
          << (O.LogFolder.empty() ? std::string() : " in " + O.LogFolder) << "\n";
      return kExitFailed;
    }

    TReferenceMessageQueue queue;
    TReferenceMessageHandler handler(queue, settings, console, log);
    // Each message the handler handles is passed to Show, which reads the handler's corrected,
    // uncorrected and correction texts for that reading.
    handler.OnHandled = [&](const TReferenceThreadMessage& m) { Show(m, handler); };

    if (!O.Quiet)
      Out << "Recording the reference " << (O.Simulate ? std::string("(simulated)") : "on " + device) << " into "
          << log->CurrentFileName() << "; Ctrl-C stops\n"
          << std::flush;

    // The handlers are installed just before the thread starts and are put back when Record
    // returns, after the thread has been joined.
    TStopSignals signals;
    TReferenceWorkerThread thread(t, queue);
    thread.Start();
    bool running = true;
    const auto started = TSteady::now();
    // Each pass waits at most 200 ms for messages, so the stop flag and the --for time are checked
    // about five times a second; a thread that ends by itself leaves running false.
    while (!gStopRequested.load() && !TimeIsUp(started, forSeconds)) {
      handler.HandleWaitingMessages(std::chrono::milliseconds(200));
      if (thread.Finished()) {
        running = false;
        break;
      }
    }

    // The shutdown: the thread is asked to end, nothing more is posted, and what was posted
    // before is still handled (and logged) while the thread closes its port.
    thread.Terminate();
    queue.SetClosing();
    const auto stopping = TSteady::now();
    // For one second messages are still handled whatever the thread does, so its last readings
    // reach the log and the screen while it closes its port.
    while (TSteady::now() - stopping < std::chrono::milliseconds(1000))
      handler.HandleWaitingMessages(std::chrono::milliseconds(100));
    // This is needed only when the loop ended on a stop or the --for time; the thread is polled in
    // 100 ms slices until it finishes.
    while (running) {
      handler.HandleWaitingMessages(std::chrono::milliseconds(100));
      running = !thread.Finished();
    }
    thread.Join();
    // A last call without a wait time, after the join, handles anything still queued.
    handler.HandleWaitingMessages();
    if (ownLog) ownLog->CloseEventLog();  // the workstation closes its own at its shutdown
    // Only valid non-zero readings are counted, e.g. 1 gives "1 reading" and 0 gives "0 readings".
    if (!O.Quiet)
      Out << "Stopped: " << Readings << (Readings == 1 ? " reading" : " readings") << " recorded in "
          << log->CurrentFileName() << "\n";
    return kExitOK;
  }

 private:
  // A reading with its time, a status when it changes, errors once each until something else
  // happens (a port that is gone would otherwise repeat its error every second).
  void Show(const TReferenceThreadMessage& m, const TReferenceMessageHandler& h) {
    switch (m.Kind) {
      case rtmReading:
        // The no-reading marker is printed but not counted.
        if (IsNoReadingMarker(m.Value)) {
          if (!O.Quiet) Out << Stamp() << "  no reading for 90 s (None)\n";
        } else if (m.Value != 0) {
          ++Readings;
          if (!O.Quiet)
            Out << Stamp() << "  " << h.CorrectedText() << " degC  (uncorrected " << h.UncorrectedText()
                << ", correction " << h.CorrectionText() << ")\n";
        }
        // A reading clears LastError, so an error that comes back after it is printed again.
        LastError.clear();
        break;
      case rtmStatus:
        // A status is printed only when it changes; "Parsing reference output" is never printed,
        // and neither is a "Waiting for reference" that directly follows it. LastStatus is updated
        // even when nothing is printed.
        if (m.Text != LastStatus && !m.Text.empty() && !O.Quiet && m.Text != "Parsing reference output" &&
            !(m.Text == "Waiting for reference" && LastStatus == "Parsing reference output"))
          Out << Stamp() << "  " << m.Text << "\n";
        LastStatus = m.Text;
        break;
      case rtmError:
        // Errors go to Err even with --quiet; the same text in a row is printed once, e.g. a
        // missing port reporting every second gives a single line.
        if (m.Text != LastError) Err << Stamp() << "  Error: " << m.Text << "\n";
        LastError = m.Text;
        break;
      case rtmReferenceID:
        if (!O.Quiet) Out << Stamp() << "  Reference found: " << m.Text << "\n";
        LastError.clear();
        break;
      default:
        break;
    }
    // Flushed after every message so that piped output appears at once.
    Out.flush();
  }

  static std::string Stamp() { return DateTimeText(NowLocal()); }

  const TRecordOptions& O;
  const TCommandIO& Io;
  std::ostream& Out;
  std::ostream& Err;
  // Both start empty, so the first status and the first error are always compared against an empty
  // text.
  std::string LastStatus, LastError;
  long long Readings = 0;
};

// ---------------------------------------------------------------------------------------------
// simulate

struct TInstrumentOptionsCli {
  std::string Unit = "C";
  double Start = 25, Noise = 0, Drift = 0;
  int Malformed = 0;
  std::string Silence;
  std::string Interval = "1s";
  std::string Link;
  std::string For;
};

const char* const kSimulateText =
    R"(Plays a reference thermometer on a pseudo-terminal, so that 'qvs-cli reference record' can be
tried without hardware: prints the terminal's device path, answers "*IDN?" with a "HART..."
identification and sends a line "t: VALUE UNIT" every second until Ctrl-C (or for the --for time).
Example: qvs-cli reference simulate --link /tmp/thermometer --drift 0.5 &
         qvs-cli reference record --port /tmp/thermometer)";

const char* const kSimulateExit =
    "Exit status: 0 stopped by Ctrl-C, SIGTERM or the end of --for; 1 bad options; 2 no pseudo-terminal\n"
    "or the --link could not be made.";

// Every option is checked before the pseudo-terminal is opened, so a usage error leaves nothing to
// close or remove.
int SimulateInstrument(const TInstrumentOptionsCli& o, std::ostream& out, std::ostream& err) {
  TInstrumentSimulatorOptions s;
  if (o.Unit != "C" && o.Unit != "F" && o.Unit != "K") throw EUsage("--unit is C, F or K, not '" + o.Unit + "'");
  // The check above allows only one-letter strings, so the first character is the whole unit.
  s.Unit = o.Unit[0];
  s.StartValue = o.Start;
  // Written as a negated range so that NaN is rejected as well.
  if (!(o.Noise >= 0 && o.Noise <= 10)) throw EUsage("--noise expects a standard deviation from 0 to 10 degC");
  s.Noise = o.Noise;
  s.DriftPerHour = o.Drift;
  if (o.Malformed < 0) throw EUsage("--malformed expects a whole number of lines, 0 for none");
  s.MalformedEvery = o.Malformed;
  const double interval = DurationOption("--interval", o.Interval);
  if (interval < 0.01 || interval > 3600) throw EUsage("--interval expects a duration from 0.01s to 1h");
  // Milliseconds, e.g. 1s gives 1000 and 0.01s gives 10.
  s.Interval = static_cast<int>(interval * 1000);
  if (!o.Silence.empty()) {
    const auto colon = o.Silence.find(':');
    // Without a colon, substr with npos takes the whole text, and the npos test below rejects it.
    const auto after = ParseWholeNumber(o.Silence.substr(0, colon));
    if (colon == std::string::npos || !after || *after < 1 || *after > 1000000)
      throw EUsage("--silence expects LINES:DURATION (silent after so many lines), as 10:2m, not '" + o.Silence + "'");
    s.SilentAfter = static_cast<int>(*after);
    // "10:2m" splits at the colon into 10 lines and the duration "2m", which is stored in
    // milliseconds.
    s.SilentFor = static_cast<int>(DurationOption("--silence", o.Silence.substr(colon + 1)) * 1000);
  }
  const double forSeconds = o.For.empty() ? 0 : DurationOption("--for", o.For);

  TPseudoTerminal pty = OpenPseudoTerminal();
  // A negative master descriptor means the terminal could not be opened, and pty.Error says why;
  // exit 2.
  if (pty.Master < 0) {
    err << "qvs-cli reference simulate: " << pty.Error << "\n";
    return kExitFailed;
  }
  std::string port = pty.Device;
  if (!o.Link.empty()) {
    std::error_code ec;
    // Only an existing symlink is replaced; any other file at the path makes create_symlink fail,
    // and the command exits 2.
    if (std::filesystem::is_symlink(o.Link, ec)) std::filesystem::remove(o.Link, ec);
    std::filesystem::create_symlink(pty.Device, o.Link, ec);
    if (ec) {
      err << "qvs-cli reference simulate: cannot make the link " << o.Link << ": " << ec.message() << "\n";
      pty.Close();
      return kExitFailed;
    }
    port = o.Link;
  }
  out << "Simulated reference instrument on " << port << (o.Link.empty() ? "" : " (" + pty.Device + ")")
      << "; Ctrl-C stops\n"
      << std::flush;

  TStopSignals signals;
  // The simulator watches its own stop flag; the stopper thread turns the signal flag or the --for
  // time into it, checking every 50 ms.
  std::atomic<bool> stop{false};
  TInstrumentSimulator instrument(s);
  std::thread stopper([&] {
    const auto started = TSteady::now();
    while (!gStopRequested.load() && !TimeIsUp(started, forSeconds))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.store(true);
  });
  // Each line the instrument produces is echoed to out with the local time.
  instrument.Run(pty.Master, stop, [&out](const std::string& line) {
    out << DateTimeText(NowLocal()) << "  " << line << "\n" << std::flush;
  });
  // The stopper is joined once Run returns; the stop flag was set on the stopper thread, so the
  // join does not wait long.
  stopper.join();
  // The link made at the start is removed; failures to remove it are ignored.
  if (!o.Link.empty()) {
    std::error_code ec;
    std::filesystem::remove(o.Link, ec);
  }
  pty.Close();
  return kExitOK;
}

// ---------------------------------------------------------------------------------------------
// ports

int ListPorts(std::ostream& out) {
  const auto ports = SerialPortList();
  if (ports.empty()) out << "No serial ports found (a device path can be given to --port directly).\n";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    // Numbers start at 1 and are right-aligned in three places, matching the numbers --port takes,
    // e.g. the second port prints as "  2  " followed by its path.
    out << Format("%3d  ", {static_cast<int>(i + 1)}) << ports[i];
    std::error_code ec;
    // A symlinked port also shows its resolved target; errors from the check or from resolving are
    // ignored.
    if (std::filesystem::is_symlink(ports[i], ec))
      out << " -> " << std::filesystem::weakly_canonical(ports[i], ec).string();
    out << "\n";
  }
  return kExitOK;
}

}  // namespace

void AddReferenceCommand(CLI::App& cli, TCommandIO& io) {
  CLI::App* reference =
      AddCommand(cli, "reference", "the live reference instrument: record, simulate, ports",
                 R"(The live reference thermometer on a serial port: record its readings into the reference sample
log on an unattended machine, play one on a pseudo-terminal, list the serial ports.)",
                 "");
  // Zero or one subcommand, so a bare "reference" is accepted by the parser.
  reference->require_subcommand(0, 1);
  {
    // Shared so the action lambda keeps the options alive after this function returns, since the
    // parser writes into them later.
    auto o = std::make_shared<TRecordOptions>();
    CLI::App* c = AddCommand(*reference, "record", "record the instrument's readings until stopped",
                             std::string(kRecordText) + "\n\n" + kWorkstationHelp, kRecordExit);
    c->add_option("--port", o->Port,
                  "the serial port: a number in 'qvs-cli reference ports' or a device\npath (default: the setting "
                  "ReferenceCOMPort)")
        ->type_name("PORT");
    c->add_option("--log-folder", o->LogFolder,
                  "record into the reference sample log in this folder instead of\nthe workstation's")
        ->type_name("DIR");
    c->add_flag("--simulate", o->Simulate, "record a simulated instrument instead of a port");
    // The option pointer is kept so the action can ask whether --start-value was actually given.
    CLI::Option* start =
        c->add_option(
             "--start-value", o->StartValue,
             "the simulated instrument's first value, degC (default: the setting\nSimulatedReferenceTemperature)")
            ->type_name("DEGC");
    c->add_flag("--no-correction", o->NoCorrection, "record the readings without the reference correction");
    c->add_option("--for", o->For, "stop after this time (30s, 10m, 8h) instead of waiting for Ctrl-C")
        ->type_name("DURATION");
    c->add_flag("-q,--quiet", o->Quiet, "print only errors");
    c->add_flag("--debug", o->Debug, "print the thread's debug lines");
    AddWorkstationOptions(*c, o->Workstation);
    // io is captured by reference and must outlive the parse and the action.
    SetAction(*c, io, [o, start, &io] {
      // A count above zero is the only way to tell a given value from the default.
      o->StartValueGiven = start->count() > 0;
      TRecorder recorder(*o, io);
      return recorder.Record();
    });
  }
  {
    auto o = std::make_shared<TInstrumentOptionsCli>();
    CLI::App* c = AddCommand(*reference, "simulate", "play a reference instrument on a pseudo-terminal", kSimulateText,
                             kSimulateExit);
    c->add_option("--unit", o->Unit, "the unit of the lines: C, F or K (default C)")->type_name("UNIT");
    c->add_option("--start", o->Start, "the first value, degC (default 25)")->type_name("DEGC");
    c->add_option("--noise", o->Noise, "standard deviation of each reading, degC (default 0)")->type_name("DEGC");
    c->add_option("--drift", o->Drift, "change per hour, degC (default 0)")->type_name("DEGC");
    c->add_option("--malformed", o->Malformed, "every N-th line is malformed (default 0: none)")->type_name("N");
    c->add_option("--silence", o->Silence, "fall silent after LINES lines for DURATION, once (as 10:2m)")
        ->type_name("LINES:DURATION");
    c->add_option("--interval", o->Interval, "time between lines (default 1s)")->type_name("DURATION");
    c->add_option("--link", o->Link, "also make PATH a link to the terminal's device")->type_name("PATH");
    c->add_option("--for", o->For, "stop after this time instead of waiting for Ctrl-C")->type_name("DURATION");
    // Validation and the exit codes are all inside SimulateInstrument.
    SetAction(*c, io, [o, &io] { return SimulateInstrument(*o, io.Out, io.Err); });
  }
  {
    CLI::App* c = AddCommand(*reference, "ports", "list the serial ports by number",
                             "Lists the machine's serial ports in the order of their numbers (the --port of 'record').",
                             "Exit status: 0.");
    // Always returns 0, even when no ports are found.
    SetAction(*c, io, [&io] { return ListPorts(io.Out); });
  }
}

}  // namespace qvs::cli
