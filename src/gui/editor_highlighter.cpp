#include "gui/editor_highlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <bit>

#include "export/memo.h"
#include "export/url_scan.h"
#include "gui/editor_text.h"

namespace lumetra::gui {

namespace {

// What a block's formats were made from.
struct FormatInfo : QTextBlockUserData {
    std::uint32_t startState = 0;
    int generation = 0;
};

FormatInfo* InfoOf(const QTextBlock& block) {
    return static_cast<FormatInfo*>(block.userData());
}

// An edit spanning more blocks than this is not re-coloured at once (a
// paste of a whole file): its blocks are coloured when they are shown.
constexpr int kSyncEditBlocks = 2000;
// How far below the shown blocks an edit goes on re-colouring while the end
// states keep changing; the rest is done when it is needed.
constexpr int kSyncBudgetBlocks = 2000;
// Blocks parsed in one idle step (a few milliseconds).
constexpr int kIdleBlocks = 4000;

}  // namespace

EditorHighlighter::EditorHighlighter(QTextDocument* doc, const exporting::TDCMemo& look,
                                     const bool& checkRaw, QObject* parent)
    : QObject(parent), doc_(doc), look_(look), checkRaw_(checkRaw) {
    blockCount_ = doc_->blockCount();
    connect(doc_, &QTextDocument::contentsChange, this, &EditorHighlighter::OnContentsChange);
    idle_ = new QTimer(this);
    idle_->setSingleShot(true);
    idle_->setInterval(0);
    connect(idle_, &QTimer::timeout, this, &EditorHighlighter::IdleStep);
}

void EditorHighlighter::SetIdleStates(bool on) {
    idleStates_ = on;
    if (on) {
        ScheduleIdle();
    } else {
        idle_->stop();
    }
}

void EditorHighlighter::ScheduleIdle() {
    if (idleStates_ && frontier_ < doc_->blockCount() && !idle_->isActive()) idle_->start();
}

void EditorHighlighter::IdleStep() {
    if (!Active()) return;
    AdvanceTo(std::min(frontier_ + kIdleBlocks, doc_->blockCount()));
    ScheduleIdle();
}

EditorHighlighter::~EditorHighlighter() {
    if (parser_ != nullptr) parser_->DetachClient(this);
}

void EditorHighlighter::SetParser(syntax::TSyntaxParser* parser) {
    if (parser == parser_) return;
    if (parser_ != nullptr) parser_->DetachClient(this);
    parser_ = parser;
    if (parser_ != nullptr) parser_->AttachClient(this);
    Invalidate();
}

int EditorHighlighter::ToBlockState(std::uint32_t state) {
    return std::bit_cast<int>(state);
}

std::uint32_t EditorHighlighter::FromBlockState(int value) {
    return std::bit_cast<std::uint32_t>(value);
}

std::uint32_t EditorHighlighter::EndState(const QTextBlock& block) {
    return FromBlockState(block.userState());
}

void EditorHighlighter::ParserChanged() {
    Invalidate();
}

void EditorHighlighter::Invalidate() {
    frontier_ = 0;
    chainEnd_ = 0;
    unsettledEnd_ = 0;
    ++generation_;
    haveFormat_.fill(false);
    ScheduleIdle();
    emit Invalidated();
}

bool EditorHighlighter::Active() const {
    return look_.ColouringActive();
}

std::uint32_t EditorHighlighter::StartState(const QTextBlock& block) const {
    const QTextBlock previous = block.previous();
    return previous.isValid() ? EndState(previous) : 0;
}

bool EditorHighlighter::IsFormatted(const QTextBlock& block) const {
    const FormatInfo* info = InfoOf(block);
    return info != nullptr && info->generation == generation_ && block.blockNumber() <= frontier_ &&
           info->startState == StartState(block);
}

std::uint32_t EditorHighlighter::Parse(const QTextBlock& block, int number,
                                       std::uint32_t startState, bool withFormats) {
    ++parsedBlocks_;
    std::string_view line;
    if (withFormats || !LineBytes || !LineBytes(number, line)) {
        BlockBytes(block, checkRaw_, bytes_, withFormats ? &charByte_ : nullptr);
        line = bytes_;
    }
    attrs_.assign(line.size(), '\0');
    auto* attrs = reinterpret_cast<std::uint8_t*>(attrs_.data());
    std::uint32_t end = startState;
    if (parser_ != nullptr && look_.ColorSyntax())
        end = parser_->ParseLine(line, startState, attrs);
    if (look_.HighlightUrls()) exporting::MarkUrls(line, attrs);
    return end;
}

void EditorHighlighter::Settle(int number, std::uint32_t oldEnd, std::uint32_t newEnd,
                               bool oldEndMeaningful) {
    if (oldEndMeaningful && newEnd == oldEnd && chainEnd_ > number + 1) {
        // The blocks below were parsed from this very state.
        frontier_ = chainEnd_;
    } else {
        frontier_ = number + 1;
    }
    chainEnd_ = std::max(chainEnd_, frontier_);
}

void EditorHighlighter::AdvanceTo(int n) {
    if (frontier_ >= n) return;
    QTextBlock block = doc_->findBlockByNumber(frontier_);
    // The start state is carried along rather than asked of the block above.
    std::uint32_t start = block.isValid() ? StartState(block) : 0;
    while (block.isValid() && frontier_ < n) {
        const int k = frontier_;
        const std::uint32_t old = EndState(block);
        FormatInfo* info = InfoOf(block);
        std::uint32_t end;
        if (info != nullptr && info->generation == generation_ && info->startState == start) {
            // Formatted from this text and this start: its end state stands.
            end = old;
        } else {
            end = Parse(block, k, start, false);
            block.setUserState(ToBlockState(end));
            // Its formats (if any) no longer match what it would show.
            if (info != nullptr) block.setUserData(nullptr);
        }
        Settle(k, old, end, k >= unsettledEnd_);
        if (frontier_ > k + 1) {
            block = doc_->findBlockByNumber(frontier_);
            if (block.isValid()) start = StartState(block);
        } else {
            block = block.next();
            start = end;
        }
    }
}

void EditorHighlighter::FormatBlock(QTextBlock block) {
    const int n = block.blockNumber();
    const std::uint32_t start = StartState(block);
    const std::uint32_t old = EndState(block);
    const FormatInfo* info = InfoOf(block);
    std::uint32_t end;
    if (info != nullptr && info->generation == generation_ && info->startState == start) {
        end = old;
    } else {
        end = Parse(block, n, start, true);
        block.setUserState(ToBlockState(end));
        ApplyFormats(block, start);
    }
    if (n >= frontier_) Settle(n, old, end, n >= unsettledEnd_);
}

QTextCharFormat EditorHighlighter::FormatFor(int attr) {
    const auto a = static_cast<size_t>(attr & 0xFF);
    if (haveFormat_[a]) return formats_[a];
    QTextCharFormat format;
    const platform::FontDesc& font = look_.AttrFont(static_cast<int>(a));
    using platform::FontStyle;
    if (ToQColor(font.Color) != ToQColor(look_.Font().Color))
        format.setForeground(ToQColor(font.Color));
    if (font.Style.Has(FontStyle::Bold)) format.setFontWeight(QFont::Bold);
    if (font.Style.Has(FontStyle::Italic)) format.setFontItalic(true);
    if (font.Style.Has(FontStyle::Underline)) format.setFontUnderline(true);
    if (font.Style.Has(FontStyle::StrikeOut)) format.setFontStrikeOut(true);
    const QColor back = ToQColor(look_.AttrBackColor(static_cast<int>(a)));
    if (back != ToQColor(look_.Color())) format.setBackground(back);
    formats_[a] = format;
    plainFormat_[a] = format.properties().isEmpty();
    haveFormat_[a] = true;
    return format;
}

void EditorHighlighter::ApplyFormats(QTextBlock& block, std::uint32_t startState) {
    QList<QTextLayout::FormatRange> ranges;
    if (Active()) {
        const int units = static_cast<int>(charByte_.size()) - 1;
        auto attrAt = [this](int unit) {
            return static_cast<std::uint8_t>(
                attrs_[static_cast<size_t>(charByte_[static_cast<size_t>(unit)])]);
        };
        for (int i = 0; i < units;) {
            const std::uint8_t a = attrAt(i);
            int j = i + 1;
            while (j < units && attrAt(j) == a) ++j;
            FormatFor(a);
            if (!plainFormat_[a]) ranges.append({i, j - i, formats_[a]});
            i = j;
        }
    }
    QTextLayout* layout = block.layout();
    if (!(ranges.isEmpty() && layout->formats().isEmpty())) {
        formatting_ = true;
        layout->setFormats(ranges);
        doc_->markContentsDirty(block.position(), block.length());
        formatting_ = false;
    }
    auto* info = InfoOf(block);
    if (info == nullptr) {
        info = new FormatInfo;
        block.setUserData(info);  // the block owns it
    }
    info->startState = startState;
    info->generation = generation_;
}

void EditorHighlighter::ColourBlocks(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, doc_->blockCount() - 1);
    if (first > last) return;
    if (!Active()) {
        // Nothing to parse: only formats of an earlier look to take away.
        for (QTextBlock b = doc_->findBlockByNumber(first); b.isValid() && b.blockNumber() <= last;
             b = b.next()) {
            const FormatInfo* info = InfoOf(b);
            if (info != nullptr && info->generation == generation_) continue;
            charByte_.assign(1, 0);
            ApplyFormats(b, 0);
        }
        return;
    }
    AdvanceTo(first);
    for (QTextBlock b = doc_->findBlockByNumber(first); b.isValid() && b.blockNumber() <= last;
         b = b.next())
        FormatBlock(b);
}

void EditorHighlighter::OnContentsChange(int position, int removed, int added) {
    Q_UNUSED(removed);
    if (formatting_) return;
    const int count = doc_->blockCount();
    const int delta = count - blockCount_;
    blockCount_ = count;
    const QTextBlock firstBlock = doc_->findBlock(position);
    QTextBlock lastBlock = doc_->findBlock(position + added);
    if (!lastBlock.isValid()) lastBlock = doc_->lastBlock();
    const int b = firstBlock.isValid() ? firstBlock.blockNumber() : 0;
    const int e = std::max(b, lastBlock.blockNumber());
    const int oldE = e - delta;

    // The edited blocks' formats are gone with their text (after a large
    // edit all formats are made again, which costs less than a look at
    // every block).
    if (e - b > kSyncEditBlocks) {
        ++generation_;
    } else {
        QTextBlock x = firstBlock;
        for (int k = b; x.isValid() && k <= e; ++k, x = x.next())
            if (x.userData() != nullptr) x.setUserData(nullptr);
    }

    if (b >= chainEnd_) return;  // below everything known: nothing moves
    if (b < frontier_) {
        const int oldChain = chainEnd_;
        frontier_ = b;
        chainEnd_ = oldChain > oldE + 1 ? oldChain + delta : b + 1;
        // A one-block edit keeps the block's old end state, which is what the
        // block below was parsed from; after a larger one that is known only
        // below the edit.
        unsettledEnd_ = (b == e && delta == 0) ? b : e + 1;
    } else {
        chainEnd_ = b;
    }
    chainEnd_ = std::max(chainEnd_, frontier_);
    ScheduleIdle();
    if (frontier_ != b || e - b > kSyncEditBlocks || !Active()) return;

    // Re-colour from the edit down while the end states change.
    const auto [firstShown, lastShown] =
        VisibleBlocks ? VisibleBlocks() : std::pair<int, int>{b, e};
    const int limit = std::max(e, lastShown) + kSyncBudgetBlocks;
    QTextBlock block = firstBlock;
    for (int k = b; block.isValid() && frontier_ == k && k <= limit; ++k, block = block.next()) {
        if (k >= firstShown && k <= lastShown) {
            FormatBlock(block);
        } else {
            AdvanceTo(k + 1);
        }
        if (k >= e && frontier_ >= chainEnd_) break;  // nothing known further down
    }
}

}  // namespace lumetra::gui
