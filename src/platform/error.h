#pragma once
// The one error vocabulary of Lumetra: every error the program raises derives
// from lumetra::Error, so front ends can catch one type and show what().

#include <stdexcept>
#include <string>

namespace lumetra {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file could not be opened for reading. The text is
//   Cannot open file "<path>". <reason>
class EFOpenError : public Error {
  public:
    EFOpenError(const std::string& path, const std::string& reason);
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A file could not be written or replaced.
class EFCreateError : public Error {
  public:
    EFCreateError(const std::string& path, const std::string& reason);
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

  private:
    std::string path_;
    std::string reason_;
};

}  // namespace lumetra
