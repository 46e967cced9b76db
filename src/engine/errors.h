#pragma once
// The errors the document engine raises. The texts are the ones users see.

#include <string>

#include "platform/error.h"

namespace lumetra::engine {

// An output file could not be created or written. what() is the fixed text
//   File could not be created!\r\n\r\nPossible cause: It could be in use by
//   some other application
// path() and reason() say which file and what the system answered.
class EFileCreateError : public Error {
  public:
    static constexpr const char* kMessage =
        "File could not be created!\r\n\r\nPossible cause: It could be in use by some other "
        "application";

    EFileCreateError(std::string path, std::string reason);
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

  private:
    std::string path_;
    std::string reason_;
};

// "Invalid Page Number": SetActivePage with a page that does not exist.
class EInvalidPageNumber : public Error {
  public:
    EInvalidPageNumber();
};

// "Not a valid Engine State identifier": RestoreEngineState with an index
// that is not on the stack.
class EInvalidEngineState : public Error {
  public:
    EInvalidEngineState();
};

// "Unknown Graphics format": AddImage with a picture the engine cannot hold.
class EUnsupportedGraphics : public Error {
  public:
    EUnsupportedGraphics();
};

}  // namespace lumetra::engine
