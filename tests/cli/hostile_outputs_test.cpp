// Rows of the hostile-case table: outputs never land on what the user has.

#include "hostile_case.h"

namespace lumetra::testing {
namespace {

const HostileCase kOutputCases[] = {
    // Two sources whose outputs would be one file are refused before either
    // is written.
    {"TwoSourcesWithOneOutputAreRefusedBeforeAnyIsWritten",
     [](const HostileFolder& dir) {
         dir.Write("d1/x.cpp", "int a;\n");
         dir.Write("d2/x.cpp", "int b;\n");
         dir.Write("out/keep.txt", "");
         const CliResult r =
             dir.Cli({"convert", "--to", "html", "-o", "out/", "d1/x.cpp", "d2/x.cpp"});
         EXPECT_EQ(r.status, 2) << r.err;
         EXPECT_NE(r.err.find("d2/x.cpp"), std::string::npos) << r.err;
         EXPECT_EQ(FilesStartingWith(dir / "out", ""), std::vector<std::string>{"keep.txt"});
     }},
};
INSTANTIATE_TEST_SUITE_P(Outputs, HostileCases, ::testing::ValuesIn(kOutputCases), HostileCaseName);

}  // namespace
}  // namespace lumetra::testing
