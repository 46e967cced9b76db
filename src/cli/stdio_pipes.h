#pragma once
// Standard input and output as the '-' of a command line: "-" as a FILE
// reads standard input, "-o -" sends the one output to standard output.

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "platform/run_folder.h"

namespace lumetra::cli {

// The bytes of standard input, under the input size limit of the run.
// Throws lumetra::Error with one line ("cannot read standard input: ...").
std::string ReadStandardInput();

// A "-" given more than once among `operands`: one line, or "".
std::string CheckStandardInputOperands(const std::vector<std::string>& operands);

// Standard input and output, and other files written into, for
// `lumetra-cli convert`.
//
// Prepare() checks the command line and puts the name standard input goes
// by in place of "-"; ReadInput() reads it into the batch's given sources.
// An output for standard output ("-o -") or for a file that is written into
// rather than replaced (a device, a FIFO, /dev/stdout: platform::IsSpecialFile)
// is written into a folder of the run's own (platform/run_folder.h), cleaned
// there like any page, and SendOutput() copies it to
// its destination when the run made exactly one file; a writer of a file a
// page that made several sends nothing. The folder and what is in it go with
// the object.
class ConvertPipes {
  public:
    ConvertPipes() = default;
    ~ConvertPipes();
    ConvertPipes(const ConvertPipes&) = delete;
    ConvertPipes& operator=(const ConvertPipes&) = delete;

    // Checks "-" among `files` and "-o -", and names standard input in
    // `files`. Returns a usage error line, or "".
    std::string Prepare(const ParsedArgs& opt, std::vector<std::string>& files);
    bool ReadsInput() const { return !inputName_.empty(); }
    // True when the output goes through the private folder to standard
    // output or to a special file.
    bool WritesOutput() const { return toStdout_ || !special_.empty(); }
    const std::string& InputName() const { return inputName_; }
    // The special file -o names, "" when none.
    const std::string& SpecialTarget() const { return special_; }

    // The -o value for naming the outputs: a folder of the run's own
    // (platform::RunWorkFolder) for "-o -" and a special file, else `output`
    // itself. Throws Error when the folder cannot be made.
    std::string OutputFor(const std::string& output);

    // Reads standard input into `given` under the input's name. Returns ""
    // or the line that says why it could not be read.
    std::string ReadInput(std::map<std::string, std::string, std::less<>>& given);

    // Copies the single file of `written` to `out` or to the special file.
    // Returns "" or why nothing was sent (more than one file, a read or
    // write error).
    std::string SendOutput(const std::vector<std::string>& written, std::string_view format,
                           std::ostream& out);

  private:
    std::string inputName_;
    bool toStdout_ = false;
    std::string special_;
    std::unique_ptr<platform::RunWorkFolder> folder_;
};

}  // namespace lumetra::cli
