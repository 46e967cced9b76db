#pragma once
// A test with a fresh folder of its own, removed when the test ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/temp_dir.h"

namespace lumetra::testing {

class FolderTest : public ::testing::Test {
  protected:
    // Writes `text` to `name` (relative to the folder, its folders made);
    // returns the file's path.
    std::string Write(const std::string& name, const std::string& text) const {
        const std::filesystem::path p = dir_ / name;
        std::filesystem::create_directories(p.parent_path());
        WriteFile(p, text);
        return p.string();
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    TempDir tmp_;
    const std::filesystem::path dir_{tmp_.Path()};
};

}  // namespace lumetra::testing
