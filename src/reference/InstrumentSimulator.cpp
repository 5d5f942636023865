/*
 * Simulates a serial reference thermometer. OpenPseudoTerminal makes a raw pseudo-terminal pair
 * whose slave device a reader opens as its port, and TInstrumentSimulator::Run drives the master
 * end. Run polls for requests in slices of at most 50 ms and answers "*IDN?" with the
 * identification. Whenever the interval has passed, it writes the line that NextLine builds from
 * the start value, the drift and seeded Gaussian noise. Lines is the shared count: NextLine
 * advances it and uses it to pick malformed lines, and Run compares it with SilentAfter to start a
 * single pause.
 */
#include "reference/InstrumentSimulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

namespace qvs {

void TPseudoTerminal::Close() {
  if (Slave >= 0) ::close(Slave);
  if (Master >= 0) ::close(Master);
  Slave = Master = -1;
}

TPseudoTerminal OpenPseudoTerminal() {
  TPseudoTerminal p;
  char name[256] = {};
  // Raw from the start: the terminal must not echo the instrument's own lines back to it.
  termios t{};
  ::cfmakeraw(&t);
  ::cfsetispeed(&t, B9600);
  ::cfsetospeed(&t, B9600);
  // On failure both descriptors are set back to -1, Error holds the reason and Device stays empty.
  if (::openpty(&p.Master, &p.Slave, name, &t, nullptr) != 0) {
    p.Error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    p.Master = p.Slave = -1;
    return p;
  }
  ::fcntl(p.Master, F_SETFD, FD_CLOEXEC);
  ::fcntl(p.Master, F_SETFL, ::fcntl(p.Master, F_GETFL) | O_NONBLOCK);
  ::fcntl(p.Slave, F_SETFD, FD_CLOEXEC);
  // openpty filled name with the slave's device path, the one a reader opens as its port.
  p.Device = name;
  return p;
}

TInstrumentSimulator::TInstrumentSimulator(TInstrumentSimulatorOptions options)
    : Options(std::move(options)), Random(Options.Seed) {}

std::string TInstrumentSimulator::NextLine(double& celsius) {
  const int number = ++Lines;
  std::normal_distribution<double> noise(0.0, 1.0);
  const double hours = (number - 1) * Options.Interval / 3600000.0;
  celsius = Options.StartValue + Options.DriftPerHour * hours + (Options.Noise > 0 ? Options.Noise * noise(Random) : 0);
  double shown = celsius;
  // Noise and drift are in Celsius and the unit conversion comes after, so celsius always holds
  // the Celsius reading.
  if (Options.Unit == 'F') shown = celsius * 9 / 5 + 32;
  if (Options.Unit == 'K') shown = celsius + 273.15;
  char value[64];
  std::snprintf(value, sizeof value, "%.3f", shown);
  // A malformed line still carries the formatted value but reports NaN, so a test knows which
  // lines a reader must reject.
  if (Options.MalformedEvery > 0 && number % Options.MalformedEvery == 0) {
    celsius = std::numeric_limits<double>::quiet_NaN();
    // The faults a worn cable or a confused instrument produce, in turn.
    static const char* const kForms[] = {"t=%s C", "t: %sC", "t: %s X", "?: %s C", "t: %s\x01\xff\x80 C"};
    const char* form = kForms[(number / Options.MalformedEvery - 1) % 5];
    char line[128];
    std::snprintf(line, sizeof line, form, value);
    return std::string(line) + "\r\n";
  }
  return std::string("t: ") + value + " " + Options.Unit + "\r\n";
}

namespace {

// Gives up after a second: with nobody reading the port the terminal's buffer fills, and an
// instrument's lines are then lost, not queued.
bool WriteAll(int fd, const std::string& text) {
  // A partial write advances sent and loops. Any write error other than EAGAIN or EINTR, or
  // passing the deadline, gives false.
  std::size_t sent = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (sent < text.size()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    const ssize_t n = ::write(fd, text.data() + sent, text.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The master is non-blocking, so a full buffer shows as EAGAIN; waiting up to 50 ms for
      // POLLOUT keeps the loop from spinning.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 50);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void TInstrumentSimulator::Run(int fd, const std::atomic<bool>& stop,
                               const std::function<void(const std::string&)>& onSent) {
  using Clock = std::chrono::steady_clock;
  std::string request;
  auto next = Clock::now() + std::chrono::milliseconds(Options.Interval);
  while (!stop.load()) {
    pollfd p{fd, POLLIN, 0};
    const int wait =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count());
    // The poll timeout is the time left until the next line, clamped to 0..50 ms, so stop is
    // checked at least every 50 ms and a line is never held back by waiting for input.
    const int ready = ::poll(&p, 1, std::max(0, std::min(wait, 50)));
    if (ready > 0 && (p.revents & POLLIN)) {
      char buffer[256];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      // Request characters collect until CR or LF. Anything past 64 characters is dropped, so an
      // over-long request never matches "*IDN?".
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == '\r' || buffer[i] == '\n') {
          if (request == "*IDN?") {
            WriteAll(fd, Options.Identification + "\r\n");
            if (onSent) onSent(Options.Identification);
          }
          request.clear();
        } else if (request.size() < 64) {
          request += buffer[i];
        }
      }
    }
    if (Clock::now() < next) continue;
    // The pause starts when exactly SilentAfter lines have gone out. Clearing SilentAfter makes it
    // happen once, and resetting next sends the following line at once instead of a burst of
    // overdue lines.
    if (Options.SilentAfter > 0 && Lines == Options.SilentAfter && Options.SilentFor > 0) {
      if (onSent) onSent("(silent)");
      const auto quietUntil = Clock::now() + std::chrono::milliseconds(Options.SilentFor);
      while (!stop.load() && Clock::now() < quietUntil) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Options.SilentAfter = 0;  // once
      next = Clock::now();
    }
    double celsius = 0;
    const std::string line = NextLine(celsius);
    WriteAll(fd, line);
    if (onSent) onSent(line.substr(0, line.size() - 2));
    // next advances from its own due time, not from now, so lines keep their rhythm; after a
    // stall, overdue lines go out back to back.
    next += std::chrono::milliseconds(Options.Interval);
  }
}

}  // namespace qvs
