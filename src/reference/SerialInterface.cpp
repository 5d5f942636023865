/*
 * Wraps a POSIX serial port in TSerialInterface2 and finds the machine's serial ports.
 * SerialPortList builds an ordered list of device paths, and SerialPortDevice maps a port setting
 * onto it. OpenSerialInterface sets up a non-blocking raw 8-bit port at 9600 baud. After that,
 * SetSerialBaudrate, CharactersInWaiting, ReadByte and WriteString act on the open descriptor, and
 * CloseSerialInterface releases it. Failures are kept as text in Error, and a hangup or read
 * failure marks the port lost.
 */
#include "reference/SerialInterface.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace qvs {
namespace detail {
bool SetCustomSerialRate(int fd, int rate);
}

namespace {

void Pause(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// B0 means the rate has no termios constant, so SetSerialBaudrate uses the termios2 path instead.
speed_t StandardSpeed(int rate) {
  switch (rate) {
    case 110:
      return B110;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B0;
  }
}

// Device names in the order people expect: ttyUSB2 before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b) {
  const auto split = [](const std::string& s) {
    // Splits at the trailing digits: "/dev/ttyUSB10" gives ("/dev/ttyUSB", 10). A name without
    // trailing digits gets -1, so it sorts before numbered names with the same stem. Only 18
    // digits are read, so stoll cannot overflow.
    const std::size_t digits = s.find_last_not_of("0123456789") + 1;
    return std::pair(s.substr(0, digits), digits < s.size() ? std::stoll(s.substr(digits).substr(0, 18)) : -1LL);
  };
  return split(a) < split(b);
}

}  // namespace

std::vector<std::string> SerialPortList(const std::string& devFolder) {
  namespace fs = std::filesystem;
  std::vector<std::string> list, targets;
  std::error_code ec;
  std::vector<std::string> byId;
  // Stable by-id links come first, in name order. The devices they point to are noted so those
  // devices are not listed twice. A missing folder only sets ec and yields no entries.
  for (const auto& e : fs::directory_iterator(fs::path(devFolder) / "serial" / "by-id", ec)) {
    byId.push_back(e.path().string());
    const fs::path target = fs::weakly_canonical(e.path(), ec);
    if (!ec) targets.push_back(target.string());
  }
  std::sort(byId.begin(), byId.end());
  list = byId;
  std::vector<std::string> devices;
  for (const auto& e : fs::directory_iterator(devFolder, ec)) {
    const std::string name = e.path().filename().string();
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
      const std::size_t n = std::strlen(prefix);
      // The name must be the prefix followed by at least one digit and nothing else, so "ttyS0" is
      // kept and "ttySAC" is not.
      if (name.size() > n && name.compare(0, n, prefix) == 0 &&
          name.find_first_not_of("0123456789", n) == std::string::npos) {
        devices.push_back(e.path().string());
        break;
      }
    }
  }
  // USB and ACM adapters before the built-in ports, which most machines list by the dozen.
  std::sort(devices.begin(), devices.end(), [](const std::string& a, const std::string& b) {
    const bool aBuiltIn = a.find("/ttyS") != std::string::npos, bBuiltIn = b.find("/ttyS") != std::string::npos;
    // Returns true only when b alone is built in, which puts adapters before built-in ports;
    // within each group names sort naturally.
    if (aBuiltIn != bBuiltIn) return bBuiltIn;
    return NaturalLess(a, b);
  });
  for (const std::string& d : devices) {
    const fs::path canonical = fs::weakly_canonical(d, ec);
    // A device whose resolved path matches a by-id target is already listed through its link. When
    // resolving fails, the plain path is compared instead.
    if (std::find(targets.begin(), targets.end(), ec ? d : canonical.string()) == targets.end()) list.push_back(d);
  }
  return list;
}

std::string SerialPortDevice(const std::string& port, const std::vector<std::string>& list) {
  if (port.empty()) return {};
  // Any text with a slash is used as a device path, without checking the list.
  if (port.find('/') != std::string::npos) return port;
  if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 3) return {};
  const int number = std::stoi(port);
  // Numbers are 1-based: "2" gives the second entry. Anything beyond the list, or outside 1 to
  // 256, gives "".
  if (number < 1 || number > 256 || static_cast<std::size_t>(number) > list.size()) return {};
  return list[static_cast<std::size_t>(number) - 1];
}

const std::vector<int>& TSerialInterface2::Baudrates() {
  // Indices 0 to 14; SetSerialBaudrate uses index 15 for UserBaudrate.
  static const std::vector<int> rates = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                         19200, 38400, 56000, 57600, 115200, 128000, 256000};
  return rates;
}

TSerialInterface2::~TSerialInterface2() {
  if (Fd >= 0) ::close(Fd);
}

void TSerialInterface2::Debug(const std::string& text) {
  if (OnDebug) OnDebug(text);
}

void TSerialInterface2::Fail(const std::string& what, int error) {
  Error = what + ": " + std::strerror(error);
  Debug("  **** ERROR **** " + Error);
}

bool TSerialInterface2::OpenSerialInterface(const std::string& device) {
  if (Fd >= 0) CloseSerialInterface("OpenSerialInterface", 0, 0);
  DevicePath = device;
  PortLost = false;
  Error.clear();
  Debug("Open " + device);
  // Non-blocking, so that a port whose modem lines are down (or a device that is no port) never
  // holds the open.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Fail("OpenSerialInterface (" + device + ")", errno);
    Pause(100);
    return false;
  }
  termios t{};
  // isatty rejects regular files and other non-terminal devices that open would accept.
  if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
    ::close(fd);
    Error = "OpenSerialInterface (" + device + "): not a serial port (not a terminal device)";
    Debug("  **** ERROR **** " + Error);
    Pause(100);
    return false;
  }
  ::cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With VMIN and VTIME both 0 a read returns at once; waiting is done with poll instead.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, B9600);
  ::cfsetospeed(&t, B9600);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    ::close(fd);
    Fail("OpenSerialInterface (" + device + ")", error);
    Pause(100);
    return false;
  }
  ::tcflush(fd, TCIOFLUSH);
  Fd = fd;
  Rate = 9600;
  // Each open sets the character timeout back to 400, the time ReadByte and WriteString wait.
  SetCharacterTimeout(400);
  return true;
}

void TSerialInterface2::SetSerialBaudrate(int index) {
  // An index outside 0 to 15 falls back to 6, that is 9600.
  if (index < 0 || index > 15) index = 6;
  const int rate = index == 15 ? UserBaudrate : Baudrates()[static_cast<std::size_t>(index)];
  if (Fd < 0) return;
  const speed_t speed = StandardSpeed(rate);
  termios t{};
  bool ok = false;
  if (speed != B0) {
    ok = ::tcgetattr(Fd, &t) == 0 && ::cfsetispeed(&t, speed) == 0 && ::cfsetospeed(&t, speed) == 0 &&
         ::tcsetattr(Fd, TCSANOW, &t) == 0;
  } else {
    ok = rate > 0 && detail::SetCustomSerialRate(Fd, rate);
  }
  // Rate changes only on success, so after a failure it still holds the rate in force.
  if (ok)
    Rate = rate;
  else
    Fail("SetSerialBaudrate (" + std::to_string(rate) + ")", errno ? errno : EINVAL);
}

int TSerialInterface2::CharactersInWaiting() {
  if (Fd < 0) return 0;
  pollfd p{Fd, POLLIN, 0};
  // A zero timeout makes this a check that never waits.
  const int ready = ::poll(&p, 1, 0);
  if (ready < 0) {
    if (errno != EINTR) Fail("CharactersInWaiting", errno);
    return 0;
  }
  // A hangup or error on the descriptor marks the port lost, which the reference thread turns into
  // a restart.
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    PortLost = true;
    Error = "the port " + DevicePath + " stopped working (unplugged or closed at the other end)";
    Debug("  **** ERROR **** " + Error);
    return 0;
  }
  int count = 0;
  if (::ioctl(Fd, FIONREAD, &count) != 0) {
    PortLost = true;
    Fail("CharactersInWaiting", errno);
    return 0;
  }
  return count;
}

unsigned char TSerialInterface2::ReadByte() {
  if (Fd < 0) return 0;
  pollfd p{Fd, POLLIN, 0};
  // Waits up to CharacterTimeout for a byte. A 0 return does not tell a zero byte from a timeout;
  // Lost() shows a failure.
  if (::poll(&p, 1, CharacterTimeout) <= 0) return 0;
  unsigned char c = 0;
  const ssize_t n = ::read(Fd, &c, 1);
  if (n == 1) return c;
  // A read of zero bytes means end of file, taken as a lost port with EIO.
  if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    PortLost = true;
    Fail("ReadByte", n == 0 ? EIO : errno);
  }
  return 0;
}

bool TSerialInterface2::WriteString(const std::string& text) {
  if (Fd < 0) return false;
  std::size_t sent = 0;
  // The deadline covers the whole string, not each write, and partial writes continue from where
  // they stopped.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CharacterTimeout);
  while (sent < text.size()) {
    const ssize_t n = ::write(Fd, text.data() + sent, text.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      Fail("WriteString", errno);
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      Error = "WriteString: time-out";
      return false;
    }
    pollfd p{Fd, POLLOUT, 0};
    ::poll(&p, 1, 10);
  }
  return true;
}

void TSerialInterface2::CloseSerialInterface(const std::string& caller, int pauseBeforeMs, int pauseAfterMs) {
  if (Fd < 0) return;
  Debug("Close " + DevicePath + " (" + caller + ")");
  // The pauses around close let the device settle; the reference thread passes its
  // CloseDelayBefore and CloseDelayAfter options here.
  Pause(pauseBeforeMs);
  ::close(Fd);
  Fd = -1;
  Pause(pauseAfterMs);
}

}  // namespace qvs
