/*
 * Packs a file's modification time into a 32-bit DOS stamp and writes such a stamp back to a file.
 * FileAge and SetFileAge share one bit layout and must change together; both work in local time.
 */
#include "platform/core/FileDates.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs m in 1..12; SetFileAge tests the month first in the same condition.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

}  // namespace

int32_t FileAge(const std::string& fileName) {
  struct stat st;
  if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  std::tm tm{};
  const std::time_t when = st.st_mtim.tv_sec;
  if (!::localtime_r(&when, &tm)) return -1;
  const int year = tm.tm_year + 1900;
  // The year has seven bits, 0 to 127 counted from 1980.
  if (year < 1980 || year > 2107) return -1;
  const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) |
                        (static_cast<uint32_t>(tm.tm_mon + 1) << 5) | static_cast<uint32_t>(tm.tm_mday);
  const uint32_t time = (static_cast<uint32_t>(tm.tm_hour) << 11) |
                        (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(tm.tm_sec / 2);
  // 1 March 2024, 12:30:10 gives date 22625 and time 25541. Odd seconds round down. From 2044 the
  // top bit is set and valid stamps are negative, so compare with -1, not with < 0.
  return static_cast<int32_t>((date << 16) | time);
}

bool SetFileAge(const std::string& fileName, int32_t age) {
  const uint32_t stamp = static_cast<uint32_t>(age);
  const unsigned time = stamp & 0xFFFF, date = stamp >> 16;
  const int second = static_cast<int>(time & 0x1F) * 2;
  const int minute = static_cast<int>((time >> 5) & 0x3F);
  const int hour = static_cast<int>(time >> 11);
  const int day = static_cast<int>(date & 0x1F);
  const int month = static_cast<int>((date >> 5) & 0x0F);
  const int year = static_cast<int>(date >> 9) + 1980;
  // Checked here because mktime would quietly turn 31 February into a day in March. The stamp -1
  // fails too, its month being 15.
  if (second > 58 || minute > 59 || hour > 23 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;  // the stamp is local time; let the time zone decide
  const std::time_t when = std::mktime(&tm);
  if (when == static_cast<std::time_t>(-1)) return false;

  // O_NONBLOCK keeps the open from waiting on a FIFO that has no reader.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  // Only the modification time, as the DOS stamp is the last-write time.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  const bool ok = ::futimens(fd, times) == 0;
  ::close(fd);
  return ok;
}
