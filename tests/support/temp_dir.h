#pragma once
// A fresh folder for one test, made under $TMPDIR (or /tmp) with a name no
// other run can have, and removed with everything in it when the test ends
// (kept when LUMETRA_KEEP_TEST_DIR is set); tests run side by side, in one
// build folder or in several, never meet.

#include <filesystem>
#include <string>
#include <vector>

namespace lumetra::testing {

class TempDir {
  public:
    // Throws std::runtime_error when no folder can be made, so that no test
    // goes on to write beside a name that was never made.
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    // The folder, without a trailing '/'.
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names of the files and folders directly in it, sorted.
    std::vector<std::string> Files() const;

  private:
    std::string path_;
};

}  // namespace lumetra::testing
