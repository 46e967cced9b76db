/*
 * Implements Document's loading and lookups. Every load path ends in LoadFromBytes, which checks
 * the size limit and has ReadRtf parse the bytes into a separate RtfContent. Only after that does
 * it move the parts into the members and stamp a new content id. The constructor calls Clear,
 * which loads a minimal RTF group, so a fresh document already holds the reader's final paragraph
 * end. RunIndexAt and FormatAt binary-search the sorted runs, and NextTabStop carries the default
 * stops on past the last one.
 */
#include "platform/richedit/document.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <istream>
#include <iterator>
#include <limits>
#include <system_error>

#include "platform/paths.h"
#include "platform/richedit/detail/rtf_reader.h"

namespace lumetra::richedit {

ERtfError::ERtfError(std::size_t offset, const std::string& reason)
    : Error("Invalid RTF at byte " + std::to_string(offset) + ": " + reason), offset_(offset) {}

Document::Document() {
    Clear();
}

void Document::Clear() {
    LoadFromBytes("{\\rtf1}");
}

void Document::LoadFromFile(const std::string& path) {
    // Refuse a huge file before reading it into memory.
    std::error_code ec;
    // The error_code overload does not throw: if the size cannot be read, the check is skipped and
    // ReadFileBytes decides.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxInputBytes) throw ERtfError(kMaxInputBytes, "the document is too large");
    LoadFromBytes(platform::ReadFileBytes(path));
}

void Document::LoadFromStream(std::istream& in) {
    std::string bytes;
    char buffer[65536];
    // The loop also takes the last short read, where read fails but gcount is still above zero.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Stopping once the limit is passed lets LoadFromBytes reject the input without reading
        // the rest of the stream.
        if (bytes.size() > kMaxInputBytes) break;
    }
    if (in.bad()) throw Error("Cannot read the RTF stream.");
    LoadFromBytes(bytes);
}

void Document::LoadFromBytes(std::string_view rtf) {
    if (rtf.size() > kMaxInputBytes) throw ERtfError(kMaxInputBytes, "the document is too large");
    // Parsing into a local first means a throwing ReadRtf leaves every member as it was.
    detail::RtfContent content = detail::ReadRtf(rtf);
    text_ = std::move(content.text);
    runs_ = std::move(content.runs);
    formats_ = std::move(content.formats);
    paragraphEnds_ = std::move(content.paragraphEnds);
    tabStops_ = std::move(content.tabStops);
    // One counter shared by all documents, atomic so that loads running in parallel still get
    // distinct ids.
    static std::atomic<std::uint64_t> loads{0};
    contentId_ = ++loads;
}

std::size_t Document::RunIndexAt(std::int32_t pos) const {
    const auto it =
        std::upper_bound(runs_.begin(), runs_.end(), pos,
                         [](std::int32_t p, const TextRun& run) { return p < run.start; });
    // upper_bound finds the first run starting after pos, and the run before it holds pos.
    // Example: starts 0, 5, 9 and pos 7 give iterator index 2, so the result is 1.
    return it == runs_.begin() ? 0 : static_cast<std::size_t>(it - runs_.begin() - 1);
}

const CharFormat& Document::FormatAt(std::int32_t pos) const {
    return formats_[static_cast<std::size_t>(runs_[RunIndexAt(pos)].format)];
}

void Document::SetDefaultTabStops(std::vector<std::int32_t> twips) {
    for (std::size_t i = 0; i < twips.size(); ++i) {
        if (twips[i] <= 0 || (i > 0 && twips[i] <= twips[i - 1])) {
            throw Error("Tab stops must be positive and ascending.");
        }
    }
    tabStops_ = std::move(twips);
}

std::int32_t Document::NextTabStop(std::int32_t twips) const {
    const auto it = std::upper_bound(tabStops_.begin(), tabStops_.end(), twips);
    if (it != tabStops_.end()) return *it;
    // Past the given stops: on at the last interval.
    std::int64_t last = 0;
    std::int64_t interval = kDefaultTabInterval;
    if (!tabStops_.empty()) {
        last = tabStops_.back();
        // Example: stops 720 and 1000 give an interval of 280; a single stop at 500 gives 500.
        interval = tabStops_.size() > 1 ? last - tabStops_[tabStops_.size() - 2] : last;
    }
    std::int64_t next = last + interval;
    // Jumps straight to the first stop past twips. Example: last 1000, interval 280, twips 2000
    // gives 1000/280 + 1 = 4, so the result is 2120; 64 bits keep the product from wrapping.
    if (twips >= next) next = last + ((twips - last) / interval + 1) * interval;
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(next, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace lumetra::richedit
