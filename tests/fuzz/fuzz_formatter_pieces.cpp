// Any text in, a plan of pieces out: the pieces lie in order inside the
// text, each non-empty, their context lines whole lines, and a text cut at
// every possible place keeps its lines. The option file reader takes the
// same text without failing.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "formatter/options.h"
#include "formatter/pieces.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckPlan(const std::string& text, const lumetra::formatter::PiecePlan& plan) {
    Check(!plan.pieces.empty());
    size_t at = 0;
    for (size_t k = 0; k < plan.pieces.size(); ++k) {
        const auto& p = plan.pieces[k];
        Check(p.begin >= at && p.begin <= p.end && p.end <= text.size());
        if (plan.pieces.size() > 1) Check(p.begin < p.end);
        Check(p.prefix.empty() || p.prefix.back() == '\n');
        Check(p.suffix.empty() || p.suffix.back() == '\n');
        Check(p.runs >= 1);
        at = p.end;
    }
    Check(plan.pieces.front().begin == 0);
    Check(plan.pieces.back().end == text.size());
    // What lies between pieces is blank.
    at = 0;
    for (const auto& p : plan.pieces) {
        Check(text.find_first_not_of(" \t\r\n\f\v", at) >= p.begin);
        at = p.end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace lumetra::formatter;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool everywhere : {false, true}) {
        for (const bool indents : {false, true}) {
            PieceSettings settings;
            settings.splitEverywhere = everywhere;
            settings.indentsDirectives = indents;
            settings.wholeFileBudget = 0;
            CheckPlan(text, PlanPieces(text, settings));
        }
    }
    (void)EstimateParserRuns(text);
    FormatterJob job;
    ParseOptionFile(text, "fuzz.cfg", job);
    return 0;
}
