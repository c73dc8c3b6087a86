// The program's exception hierarchy. Format-specific classes (EPngError, ...)
// derive from these.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// Streams and files. SystemError keeps the errno of the system call that
// failed (0 when the stream itself refused), so that a message can say why.
class EStreamError : public Exception {
 public:
  explicit EStreamError(const std::string& message, int systemError = 0)
      : Exception(message), SystemError(systemError) {}
  int SystemError;
};
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };

// Graphics.
class EInvalidGraphic : public Exception { using Exception::Exception; };
class EInvalidGraphicOperation : public Exception { using Exception::Exception; };
class EOutOfResources : public Exception { using Exception::Exception; };

// Conversions and arguments.
class EConvertError : public Exception { using Exception::Exception; };
class EInvalidArgument : public Exception { using Exception::Exception; };
class EListError : public Exception { using Exception::Exception; };
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};
