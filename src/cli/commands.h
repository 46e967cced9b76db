#pragma once
// The subcommands of lumetra-cli. Each takes the arguments after its name and
// returns the process's exit status; messages go to the given streams.

#include <iosfwd>
#include <string>
#include <vector>

namespace lumetra::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // some input could not be handled
inline constexpr int kExitUsage = 2;   // the command line itself is wrong

int CatCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int ConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int IndentCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lumetra::cli
