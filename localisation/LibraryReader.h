// Reading a language library out of the program's process: a short-lived
// child (a fork of the program, which runs nothing of Qt) loads it, calls its
// exports with a guarded buffer and hands what they answered back through a
// pipe as plain data. A library that faults, exits, overruns its buffer or
// hangs takes down the child only.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One export's answer: the key is an index into TextKeyTable(); the version
// export may answer twice.
struct TExportAnswer {
  std::uint16_t Key = 0;
  bool ReturnedDest = false;  // it returned the buffer it was given
  bool Terminated = false;    // a zero within the MaxLen + 1 characters
  std::string Text;           // the characters before that zero
};

enum class TReaderOutcome {
  Answered,             // the library was read: Answers holds what its exports said
  NotLoadable,          // the dynamic loader refused it
  Crashed,              // the child ended on a signal
  ExitedWithoutAnswer,  // the child ended, or its reply was not whole
  Overrun,              // an export wrote past its buffer
  TimedOut,             // no whole reply within the time allowed
};

struct TLibraryAnswers {
  TReaderOutcome Outcome = TReaderOutcome::ExitedWithoutAnswer;
  std::vector<TExportAnswer> Answers;
};

// The characters every export may copy, and the time a library is given.
constexpr std::int32_t LibraryTextMaxLen = 1000;
constexpr std::chrono::milliseconds LibraryReadLimit{2000};

// The accepted format versions: "1.7" at the first call, else "1.8" at the
// second.
bool IsAcceptedLibraryVersion(const TExportAnswer& First, const TExportAnswer* Second);
// Whether a version answer asks for the second call.
bool NeedsSecondVersionCall(const TExportAnswer& First);

// Reads the library at FileName in a child process.
TLibraryAnswers ReadLibraryOutOfProcess(const std::string& FileName,
                                        std::chrono::milliseconds Limit = LibraryReadLimit);

// The child's reply: the encoding it writes, and its decoding, which takes
// any bytes and answers false when they are not a whole reply.
std::string EncodeLibraryAnswers(const TLibraryAnswers& Answers);
bool DecodeLibraryAnswers(std::string_view Data, TLibraryAnswers& Out);
