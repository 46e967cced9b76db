// A rectangle, tab stops and RTF in; pages laid out one after the other
// until the text is used up. Every page advances, its lines follow each
// other without gap or overlap and fit (the first one aside), measuring
// gives what drawing gives, and what was drawn reads back as a metafile.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/richedit/format_range.h"
#include "platform/screen.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace lumetra;
    fuzz::Input in(data, size);
    // Rectangles from empty and inverted to wider than a page, in twips.
    const gdi::Rect rect{in.Int(-200, 2000), in.Int(-200, 2000), in.Int(-200, 12000),
                         in.Int(-200, 16000)};
    std::vector<std::int32_t> stops;
    for (int n = in.Int(0, 3), stop = 0; n > 0; --n) stops.push_back(stop += in.Int(1, 3000));
    const std::int32_t last = in.Bool() ? -1 : in.Int(0, 5000);

    richedit::Document doc;
    try {
        doc.LoadFromBytes(in.Rest());
    } catch (const richedit::ERtfError&) {
        return 0;
    }
    doc.SetDefaultTabStops(stops);

    richedit::PageFormatter drawing(doc);
    richedit::PageFormatter measuring(doc);
    const std::int32_t length = doc.GetTextLength();
    const std::int32_t end = last < 0 || last > length ? length : last;
    const int bottom = platform::MulDiv(rect.bottom, gdi::EmfRecorder::kPixelsPerInch, 1440);
    std::int32_t pos = 0;
    for (int page = 0; page < 2000; ++page) {
        gdi::EmfRecorder recorder;
        const richedit::FormatRangeResult r =
            drawing.FormatRange(recorder, {rect, rect, pos, last, true});
        gdi::EmfRecorder untouched;
        const richedit::FormatRangeResult m =
            measuring.FormatRange(untouched, {rect, rect, pos, last, false});
        Check(m.next == r.next && m.lines == r.lines);
        Check(recorder.SaveLevel() == 0);
        const gdi::EmfReader reader(recorder.Finish());

        std::int32_t at = pos;
        for (std::size_t i = 0; i < r.lines.size(); ++i) {
            const richedit::LaidLine& line = r.lines[i];
            Check(line.start == at && line.end > line.start && line.end <= end);
            Check(line.height >= 0 && line.ascent >= 0 && line.width >= 0);
            if (i > 0) {
                Check(line.top == r.lines[i - 1].top + r.lines[i - 1].height);
                Check(line.top + line.height <= bottom);
            }
            at = line.end;
        }
        Check(r.next == at);
        if (pos >= end) {
            Check(r.lines.empty());
            break;
        }
        Check(r.next > pos);
        pos = r.next;
    }
    Check(pos == end);
    return 0;
}
