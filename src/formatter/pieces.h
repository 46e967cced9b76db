#pragma once
// Cutting a C or C++ source into pieces that can be formatted one by one.
//
// clang-format parses a file once per combination of preprocessor branches:
// for every nesting depth of #if it takes the longest #if/#elif/#else chain
// found at that depth anywhere in the file, and runs over the whole file as
// many times as the product of those lengths. One long #elif chain deep in a
// function multiplies the work for every line of the file; on a large
// amalgamation the product reaches thousands.
//
// A piece is a run of whole lines that starts and ends at a blank line where
// the code is between top-level declarations: no open parenthesis, no open
// brace other than namespace and extern "C" blocks, not inside a comment,
// string, macro definition, unreachable #if 0 branch or clang-format off
// region. Such a piece formats the same alone as in the file once it is
// wrapped in the lines that open its context (the enclosing namespace and
// extern "C" openers, the enclosing #if lines) and the lines that close it,
// so each piece pays only for its own preprocessor chains.
//
// A file whose estimated work is small is one piece, formatted exactly as
// clang-format formats the whole file.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::formatter {

struct PieceSettings {
    // Estimated work (lines times parser runs) up to which a file is
    // formatted in one go.
    long wholeFileBudget = 1'000'000;
    // Pieces grow up to this many lines while that does not raise their
    // estimated work (a bound on the memory one formatting call takes).
    long maxPieceLines = 60'000;
    // The fixed cost of one formatting call, in line-runs.
    long pieceOverhead = 200;
    // Cut at every possible place (tests compare this with the whole file).
    bool splitEverywhere = false;
    // The style indents preprocessor directives: an include guard must then
    // wrap every piece, as clang-format does not indent under it.
    bool indentsDirectives = false;
};

struct Piece {
    size_t begin = 0;  // the piece's lines in the source: [begin, end)
    size_t end = 0;
    // Lines that rebuild the context at the start of the piece and close the
    // context left open at its end; each ends with '\n'.
    std::string prefix;
    std::string suffix;
    // Blank lines between the previous piece and this one in the source.
    int blankLinesBefore = 0;
    // clang-format's parser runs for this piece (an upper bound).
    long runs = 1;
    long lines = 0;
};

struct PiecePlan {
    std::vector<Piece> pieces;  // in source order; together they cover every non-blank line
    long wholeFileRuns = 1;     // parser runs clang-format makes over the whole file
    long lines = 0;
    size_t cutPoints = 0;  // places the file could be cut at
    // What clang-format derives from the whole file, for pieces to share:
    // positive when declarations bind '*' and '&' to the name ("T *x"), and
    // whether ">>" closes template argument lists.
    int pointerAlignmentVotes = 0;
    bool cpp11AngleBrackets = false;
};

// clang-format's parser runs over `text`: the product over the #if nesting
// depths of the longest branch chain at that depth.
long EstimateParserRuns(std::string_view text);

PiecePlan PlanPieces(std::string_view text, const PieceSettings& settings = {});

}  // namespace lumetra::formatter
