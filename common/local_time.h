#pragma once

// The wall-clock time of the user's time zone, broken down the way the logs and traffic lines
// print it.

struct LocalTime {
  int year = 0;   // four digits
  int month = 0;  // 1..12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

LocalTime gGetLocalTime();
