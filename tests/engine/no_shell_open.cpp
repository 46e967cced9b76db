// No engine test opens a file with the desktop's programs: until a test
// installs its own, the shell-open handler records and opens nothing.

#include <gtest/gtest.h>

#include "platform/shell.h"

namespace {

class NoShellOpen : public ::testing::Environment {
  public:
    void SetUp() override {
        lumetra::platform::SetShellOpenHandler([](const std::string&) { return true; });
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new NoShellOpen);

}  // namespace
