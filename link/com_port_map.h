#pragma once

// Which device file stands for COM port n. The window fills the map from the profile section
// "Settings\Ports" (values "COM%d"); a port without an entry is "/dev/ttyS%d" with n - 1.

#include <string>

void gSetComPortPath(int n, const std::string& path);
void gClearComPortMap();
std::string gComPortPath(int n);
