// What a failure says to the user, in the program's language: the reason of
// a failed system call, and the message of an exception caught where no
// command handler would see it (a worker thread).
#pragma once

#include <exception>
#include <string>

// The reason of errno Error: the disk is full, the medium is read-only,
// access is denied, the folder is gone, or the system's own text.
std::string SystemErrorText(int Error);

// The system error a failure carries (a stream's or a std::system_error's
// errno), 0 for none.
int FailureSystemError(std::exception_ptr Failure);

// A refused allocation (std::bad_alloc, or a size no container can hold).
bool FailureIsOutOfMemory(std::exception_ptr Failure);

// Why a save failed, for the second line of its message: the reason of its
// system error, or the out-of-memory text; empty for any other failure (an
// encoder's refusal says nothing a user could act on).
std::string FailureReason(std::exception_ptr Failure);

// The message for a failure: the reason of its system error, the
// out-of-memory text for a refused allocation, an exception's own message,
// or the unexpected-error text.
std::string FailureText(std::exception_ptr Failure);
