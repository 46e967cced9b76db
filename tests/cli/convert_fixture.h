#pragma once
// A test of `lumetra-cli convert` in a folder of its own (removed afterwards)
// with a data folder of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_cli.h"

namespace lumetra::testing {

class ConvertFixture : public ::testing::Test {
  protected:
    // `prefix` names the test's folder under the temporary folder.
    explicit ConvertFixture(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               (prefix_ + "-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        MakeTestDataFolder(dir_ / "data");
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    std::string Write(const std::string& name, const std::string& text) {
        const std::filesystem::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    CliResult Convert(const std::string& format, std::vector<std::string> args) {
        args.insert(args.begin(), {"convert", "--to", format});
        return RunCli(args, dir_, {"LUMETRA_DATA_DIR=" + (dir_ / "data").string()});
    }

    std::filesystem::path dir_;

  private:
    std::string prefix_;
};

}  // namespace lumetra::testing
