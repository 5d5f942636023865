// Rates without a termios constant (14400, 56000, 128000, 256000 and any user rate) go through the
// kernel's termios2 interface; its header cannot share a file with <termios.h>.

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace qvs::detail {

bool SetCustomSerialRate(int fd, int rate) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~CBAUD;
  t.c_cflag |= BOTHER;
  t.c_ispeed = static_cast<speed_t>(rate);
  t.c_ospeed = static_cast<speed_t>(rate);
  return ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace qvs::detail
