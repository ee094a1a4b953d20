/*
 * Sets and reads a serial line's speed as a plain number, keeping the line's other settings.
 */
#include "link/serial_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

int gSetCustomLineSpeed(int fd, int baud) {
  termios2 tio{};
  if (ioctl(fd, TCGETS2, &tio) < 0) return -1;
  tio.c_cflag &= ~CBAUD;
  // BOTHER makes the kernel take the speed from the numeric fields instead of a code.
  tio.c_cflag |= BOTHER;
  tio.c_ispeed = static_cast<speed_t>(baud);
  tio.c_ospeed = static_cast<speed_t>(baud);
  // The input speed follows the output speed.
  tio.c_cflag &= ~(CBAUD << IBSHIFT);
  return ioctl(fd, TCSETS2, &tio);
}

int gGetLineSpeed(int fd) {
  termios2 tio{};
  if (ioctl(fd, TCGETS2, &tio) < 0) return -1;
  return static_cast<int>(tio.c_ospeed);
}
