/*
 * Maps "-" on the convert command line to standard input and output. Prepare() checks the
 * operands, puts the input's name in place of "-" and records whether output goes to standard
 * output or to a special file. OutputFor() then swaps that output for a run folder, ReadInput()
 * loads standard input into the batch's sources, and after converting, SendOutput() copies the
 * single file written to its destination. The calls depend on Prepare() having set inputName_,
 * toStdout_ and special_ first.
 */
#include "cli/stdio_pipes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "cli/messages.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/run_folder.h"

namespace lumetra::cli {

namespace {

constexpr std::string_view kStdio = "-";
constexpr std::string_view kDefaultInputName = "stdin";

}  // namespace

std::string ReadStandardInput() {
    // /dev/stdin is read like any source, so the input size limit holds.
    const std::string path = "/dev/stdin";
    try {
        // Only an open failure is reworded here; any other Error from the read passes to the
        // caller unchanged.
        return platform::ReadFileBytes(path);
    } catch (const EFOpenError& e) {
        // The platform's text is "Cannot open file "PATH". REASON".
        const std::string prefix = "Cannot open file \"" + path + "\". ";
        const std::string what = e.what();
        // rfind(prefix, 0) == 0 tests for a leading prefix: it is cut so the line reads "cannot
        // read standard input: REASON". A message without the prefix is kept whole.
        throw Error("cannot read standard input: " +
                    OneLine(what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what));
    }
}

std::string CheckStandardInputOperands(const std::vector<std::string>& operands) {
    // One "-" is allowed, since standard input can be read only once.
    if (std::count(operands.begin(), operands.end(), kStdio) > 1) {
        return "'-' (standard input) is given more than once; name a file called '-' as ./-";
    }
    return "";
}

ConvertPipes::~ConvertPipes() = default;

std::string ConvertPipes::Prepare(const ParsedArgs& opt, std::vector<std::string>& files) {
    if (std::string problem = CheckStandardInputOperands(files); !problem.empty()) return problem;
    const auto input = std::find(files.begin(), files.end(), kStdio);
    const std::string name = opt.Get("--name", std::string(kDefaultInputName));
    if (input == files.end()) {
        // --name only names standard input, so it is refused when no "-" is among the files.
        if (opt.Has("--name")) return "--name names standard input: give '-' as a FILE";
    } else {
        // The name must not match a real FILE, or both would share one key in the given sources.
        if (std::find(files.begin(), files.end(), name) != files.end()) {
            return "--name " + Quoted(name) + " is also given as a FILE";
        }
        *input = name;
        inputName_ = name;
    }
    const std::string output = opt.Get("--output");
    toStdout_ = output == kStdio;
    if (toStdout_ && files.size() > 1) {
        return "-o - writes the output of one FILE; give a folder to convert several files";
    }
    // Standard output takes precedence; an empty value means no -o was given.
    if (!toStdout_ && !output.empty() && platform::IsSpecialFile(output)) special_ = output;
    return "";
}

std::string ConvertPipes::OutputFor(const std::string& output) {
    // Plain outputs are used as given; no folder is made.
    if (!WritesOutput()) return output;
    folder_ = std::make_unique<platform::RunWorkFolder>("out");
    return folder_->Path() + "/";
}

std::string ConvertPipes::ReadInput(std::map<std::string, std::string, std::less<>>& given) {
    // Without a "-" operand there is nothing to read, which is not an error.
    if (inputName_.empty()) return "";
    try {
        given[inputName_] = ReadStandardInput();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

std::string ConvertPipes::SendOutput(const std::vector<std::string>& written,
                                     std::string_view format, std::ostream& out) {
    // Nothing to send when the output is not redirected or no file was written.
    if (!WritesOutput() || written.empty()) return "";
    const std::string destination = toStdout_ ? "-o -" : "-o " + Quoted(special_);
    // For example, --to png on a three-page source writes three pictures, which one destination
    // cannot hold.
    if (written.size() > 1) {
        return destination + " writes one file, but --to " + std::string(format) + " made " +
               std::to_string(written.size()) +
               " (a picture a page); give -o a folder or file name instead";
    }
    std::ifstream in(written.front(), std::ios::binary);
    if (!in) return "cannot read the output back: " + OneLine(std::strerror(errno));
    std::array<char, 1 << 16> buffer{};
    if (toStdout_) {
        // The last read fails on end of file but still sets gcount(); for 70000 bytes this writes
        // 65536 and then 4464.
        while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
            out.write(buffer.data(), in.gcount());
        }
    } else {
        try {
            // The special file is filled through AtomicFile, and Commit() runs only after every
            // byte is copied.
            platform::AtomicFile file(special_);
            while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
                file.Write(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
            }
            file.Commit();
        } catch (const EFCreateError& e) {
            return "cannot write " + Quoted(special_) + ": " + OneLine(e.reason());
        }
    }
    // bad() separates a read error from the end of file that ends the loop.
    if (in.bad()) return "cannot read the output back: " + OneLine(std::strerror(errno));
    return "";
}

}  // namespace lumetra::cli
