#pragma once
// CodeFormatter: formats C and C++ text with the clang-format library.
//
// The style starts as clang-format's LLVM style, or the predefined style a
// BasedOnStyle option names, and takes the other options in order; option
// names are clang-format's (nested ones written Parent.Child, as
// BraceWrapping.AfterFunction). An option clang-format does not know, or a
// value it does not take, is reported and left out.
//
// Format does what the clang-format program does with a file (sort the
// include blocks, then reformat), except that a file whose preprocessor
// branches would make clang-format parse it too many times is formatted in
// independent pieces (see pieces.h), and a file whose brackets are nested
// deeper than kMaxNesting is refused: clang-format recurses once per level
// (45,000 nested braces overflow any ordinary stack) and its time and memory
// grow with the square of the depth. The formatting calls run on threads
// with a stack large enough for every depth below the limit.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formatter/options.h"
#include "formatter/pieces.h"
#include "platform/error.h"

namespace lumetra::formatter {

class EFormatError : public Error {
  public:
    using Error::Error;
};

// The deepest nesting of (), [] and {} that is formatted; real code stays
// far below it (a few dozen levels).
inline constexpr long kMaxNesting = 1000;

struct Nesting {
    long depth = 0;  // the deepest nesting of (), [] and {}
    long line = 0;   // where it is first reached (1-based)
};

// The nesting of the brackets of C or C++ text, outside comments, string and
// character literals (raw strings too). A closing bracket without its
// opening one counts as nothing.
Nesting DeepestNesting(std::string_view code);

struct FormatReport {
    size_t pieces = 1;
    long wholeFileRuns = 1;  // clang-format's parser runs over the whole file
    long largestPieceRuns = 1;
    long work = 0;                      // lines times parser runs, summed over the pieces
    std::vector<std::string> warnings;  // pieces that were left as they were, and why
};

class CodeFormatter {
  public:
    // Problems with the options go to `messages`, one line each.
    CodeFormatter(const std::vector<RawOption>& options, std::vector<std::string>& messages);
    ~CodeFormatter();
    CodeFormatter(const CodeFormatter&) = delete;
    CodeFormatter& operator=(const CodeFormatter&) = delete;

    // The formatted text. `fileName` decides which include is the main one.
    // Throws EFormatError when the brackets are nested too deeply or
    // clang-format's replacements do not apply.
    std::string Format(std::string_view code, const std::string& fileName,
                       FormatReport* report = nullptr) const;

    // How files are cut into pieces (the defaults suit every file; tests
    // force cuts).
    void SetPieceSettings(const PieceSettings& settings);
    // A piece whose work (lines times parser runs) is above this is left as
    // it is, with a warning, instead of taking minutes and gigabytes.
    void SetMaxPieceWork(long work);
    // Pieces are formatted on this many threads (default: one per processor).
    void SetThreads(unsigned threads);

    // The style as clang-format configuration text.
    std::string StyleText() const;

  private:
    std::string FormatOnThisThread(std::string_view code, const std::string& fileName,
                                   FormatReport& r) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Every option name the style takes, nested ones as Parent.Child.
const std::vector<std::string>& KnownOptionNames();

}  // namespace lumetra::formatter
