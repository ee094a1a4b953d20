#pragma once

// Which device file stands for COM port n. The window fills the map from the profile section
// "Settings\Ports" (values "COM%d"); a port without an entry is "/dev/ttyS%d" with n - 1.

#include <string>

void gSetComPortPath(int n, const std::string& path);
void gClearComPortMap();
std::string gComPortPath(int n);

// Why the device of COM port n could not be opened, for the log and the monitor: the device, the
// system's reason (errno code) and, when access was refused, the group that owns the device, which
// the user must belong to.
std::string gComPortOpenFailureText(int n, int code);
