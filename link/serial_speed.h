#pragma once

// Line speeds that the classic termios speed codes do not name (250000, 56000 and the like) go
// through the kernel's termios2 interface, which is kept apart from <termios.h> here because the
// two declare the same structures.

// 0, or -1 with errno.
int gSetCustomLineSpeed(int fd, int baud);
// The output speed in bit/s that the line runs at, or -1 with errno.
int gGetLineSpeed(int fd);
