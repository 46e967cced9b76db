#pragma once
// Formatting one file in a child process of its own.
//
// clang-format was not written for hostile input: a file of a few kilobytes
// can make it take gigabytes of memory within a second (a long chain of
// conditional operators), and what else makes it crash nobody knows yet.
// Each file is therefore formatted in a child of the formatter (forked, so it
// shares the style already read) that hands the text back through a pipe.
// The parent watches the child's resident memory and stops it at the limit.
// Whatever happens in the child costs that one file, with a reason, and the
// file itself is only ever written by the parent.
//
// The resident size is what is watched, not the address space: a build with
// AddressSanitizer reserves terabytes of it at start.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "formatter/formatter.h"

namespace lumetra::formatter {

inline constexpr std::uint64_t kDefaultMaxResidentBytes = std::uint64_t{1} << 30;

struct WorkerLimits {
    std::uint64_t maxResidentBytes = kDefaultMaxResidentBytes;
};

// What the child does: the formatted text, with what it has to report.
using WorkerTask = std::function<std::string(FormatReport& report)>;

// The text `task` returns, run in a child process; `report` gets what the
// task reported. Throws EFormatError with the reason when the child gave no
// text: the Error it threw, the memory limit, a crash. Call it from a thread
// that lives until it returns (the child is ended when that thread ends).
std::string FormatInWorker(const WorkerTask& task, FormatReport* report,
                           const WorkerLimits& limits);

// formatter.Format(code, fileName) in a child process.
std::string FormatInWorker(const CodeFormatter& formatter, std::string_view code,
                           const std::string& fileName, FormatReport* report,
                           const WorkerLimits& limits);

// A size as people write it: bytes, or a whole number with K, M or G
// (times 1024, 1024^2, 1024^3); nothing for anything else or for 0.
std::optional<std::uint64_t> ParseSize(std::string_view text);

}  // namespace lumetra::formatter
