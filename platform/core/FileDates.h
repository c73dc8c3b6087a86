// File modification times as DOS date-time stamps (date in the high word,
// time in the low word, two-second steps, local time), the form in which the
// program keeps a file's date to give it to another file.
#pragma once

#include <cstdint>
#include <string>

// The stamp of the file's modification time; -1 when the file does not
// exist or its time has no DOS stamp (before 1980 or after 2107).
int32_t FileAge(const std::string& fileName);
// Sets the file's modification time from a DOS date-time stamp. False when
// the stamp is not a valid date and time or the file cannot be opened for
// writing or its time not set.
bool SetFileAge(const std::string& fileName, int32_t age);
