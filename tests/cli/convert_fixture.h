#pragma once
// A test of `lumetra-cli convert` in a folder of its own (removed afterwards)
// with a data folder of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_cli.h"
#include "support/folder_test.h"

namespace lumetra::testing {

class ConvertFixture : public FolderTest {
  protected:
    void SetUp() override { MakeTestDataFolder(dir_ / "data"); }

    CliResult Convert(const std::string& format, std::vector<std::string> args) {
        args.insert(args.begin(), {"convert", "--to", format});
        return RunCli(args, dir_, {"LUMETRA_DATA_DIR=" + (dir_ / "data").string()});
    }
    // A refused command line: exit status 2 and `message` on standard error.
    void ExpectUsageError(const std::string& format, const std::vector<std::string>& args,
                          const std::string& message) {
        const CliResult r = Convert(format, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
};

}  // namespace lumetra::testing
