/*
 * Turns a caught exception into text for the user by rethrowing it and sorting it by type.
 * FailureReason and FailureText both try the system error first and refused memory second; they
 * differ in the fallback, where FailureReason answers an empty string and FailureText the
 * exception's own message or a general text.
 */
#include "platform/core/FailureText.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/core/Exceptions.h"
#include "platform/core/Texts.h"

std::string SystemErrorText(int Error) {
  switch (Error) {
    case ENOSPC:
    case EDQUOT: return GetMsgDiskFull;
    case EROFS: return GetMsgReadOnlyMedium;
    case EACCES:
    case EPERM: return GetMsgAccessDenied;
    case ENOENT:
    case ENOTDIR: return GetMsgFolderGone;
    default: {
      // The system's text in the user's language (the application sets the
      // locale); strerror_r's GNU form may answer a static string.
      char buffer[256] = {};
      return strerror_r(Error, buffer, sizeof buffer);
    }
  }
}

// An exception_ptr does not show its type, so it is rethrown here and caught again at once. The
// answer 0 also covers a stream error that carries no errno, which lets the callers go on to their
// next test.
int FailureSystemError(std::exception_ptr Failure) {
  if (!Failure) return 0;
  try {
    std::rethrow_exception(Failure);
  } catch (const EStreamError& e) {
    return e.SystemError;
  } catch (const std::system_error& e) {
    // Codes of other categories are not errno values and would pick an unrelated message.
    return e.code().category() == std::generic_category() || e.code().category() == std::system_category()
               ? e.code().value()
               : 0;
  } catch (...) {
    return 0;
  }
}

bool FailureIsOutOfMemory(std::exception_ptr Failure) {
  if (!Failure) return false;
  try {
    std::rethrow_exception(Failure);
  } catch (const std::bad_alloc&) {
    // Standard containers throw length_error, not bad_alloc, when the requested size exceeds their
    // maximum.
    return true;
  } catch (const std::length_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string FailureReason(std::exception_ptr Failure) {
  if (const int error = FailureSystemError(Failure)) return SystemErrorText(error);
  if (FailureIsOutOfMemory(Failure)) return GetMsgOutOfMemory;
  return std::string();
}

std::string FailureText(std::exception_ptr Failure) {
  if (const int error = FailureSystemError(Failure)) return SystemErrorText(error);
  if (FailureIsOutOfMemory(Failure)) return GetMsgOutOfMemory;
  try {
    if (Failure) std::rethrow_exception(Failure);
  } catch (const std::exception& e) {
    // An empty message falls through to the general text, as do a null pointer and an exception
    // not derived from std::exception.
    if (*e.what()) return e.what();
  } catch (...) {
  }
  return GetMsgUnexpectedError;
}
