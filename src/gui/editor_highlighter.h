#pragma once
// EditorHighlighter: colours a text document with a syntax parser, lazily.
//
// Each block keeps the parser's 32-bit line state at its end as its user
// state. Formats are made only for the blocks that are shown (ColourBlocks);
// to colour a block the states of the blocks above it must be known, and
// those the parser computes without making formats. An edit re-colours the
// edited blocks and goes on down while a block's end state differs from the
// one it had, stopping at the first unchanged one; blocks further down keep
// their states, blocks whose start state changed lose their formats and are
// coloured again when they are shown.
//
// The document and the look (font and background of an attribute number)
// are borrowed from the editor; the parser is borrowed and must outlive the
// highlighter or be replaced first.

#include <QObject>
#include <QTextCharFormat>
#include <QTextLayout>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/parser.h"

class QTextBlock;
class QTimer;
class QTextDocument;

namespace lumetra::exporting {
class TDCMemo;
}

namespace lumetra::gui {

class EditorHighlighter : public QObject, private syntax::IParserClient {
    Q_OBJECT

  public:
    // `look` answers AttrFont/AttrBackColor/Color and ColorSyntax;
    // `checkRaw` says whether the document may hold byte characters.
    EditorHighlighter(QTextDocument* doc, const exporting::TDCMemo& look, const bool& checkRaw,
                      QObject* parent = nullptr);
    ~EditorHighlighter() override;

    void SetParser(syntax::TSyntaxParser* parser);
    syntax::TSyntaxParser* Parser() const { return parser_; }

    // The blocks the editor shows (first and last block number), asked for
    // when an edit decides which blocks to format at once.
    std::function<std::pair<int, int>()> VisibleBlocks;

    // The bytes of block `n` without a copy, when the caller has them at
    // hand (the model, while it equals the text); false to have them taken
    // from the block. Used to run the parser over lines that are not shown.
    std::function<bool(int n, std::string_view& line)> LineBytes;

    // Whether the line states below the shown lines are computed while the
    // program is idle, a slice at a time, so that a jump far down finds them
    // ready (on by default).
    void SetIdleStates(bool on);

    // Everything coloured again from the first line (parser, scheme, look or
    // text replaced).
    void Invalidate();

    // Makes sure blocks [first, last] carry the formats of their attributes.
    void ColourBlocks(int first, int last);

    // ---- state, for the editor and tests ----
    // Blocks [0, KnownStates()) hold their final end state.
    int KnownStates() const { return frontier_; }
    // The end state of a block whose state is known.
    static std::uint32_t EndState(const QTextBlock& block);
    // Whether the block's formats are those of its current text and state.
    bool IsFormatted(const QTextBlock& block) const;
    // How many blocks the parser ran over since the counter was reset
    // (the work an edit or a scroll cost).
    long ParsedBlocks() const { return parsedBlocks_; }
    void ResetParsedBlocks() { parsedBlocks_ = 0; }

    // The format of an attribute number (what the editor shows for it).
    QTextCharFormat FormatFor(int attr);

    // The block state as the document keeps it (an int) and back. The line
    // state uses all 32 bits; QTextBlock's -1 ("none") is the word
    // 0xFFFFFFFF, which cannot occur (the tokenizer state in bits 8-15 is at
    // most 4), and validity is tracked apart from the stored value anyway.
    static int ToBlockState(std::uint32_t state);
    static std::uint32_t FromBlockState(int value);

  signals:
    // The colouring of every block is to be redone (repaint).
    void Invalidated();

  private:
    void ParserChanged() override;
    void OnContentsChange(int position, int removed, int added);
    // Parses `block` (number `number`) with `startState`; fills attrs_ (and charByte_ when
    // `withFormats`). Returns the end state.
    std::uint32_t Parse(const QTextBlock& block, int number, std::uint32_t startState,
                        bool withFormats);
    std::uint32_t StartState(const QTextBlock& block) const;
    // Parses the chain of blocks up to (excluding) block `n`.
    void AdvanceTo(int n);
    // Parses and formats one block whose start state is known; updates the
    // frontier when the block is the first unknown one.
    void FormatBlock(QTextBlock block);
    void ApplyFormats(QTextBlock& block, std::uint32_t startState);
    // After block `number` was parsed anew: what its old end state tells.
    void Settle(int number, std::uint32_t oldEnd, std::uint32_t newEnd, bool oldEndMeaningful);
    bool Active() const;
    void ScheduleIdle();
    void IdleStep();

    QTextDocument* doc_;
    const exporting::TDCMemo& look_;
    const bool& checkRaw_;
    syntax::TSyntaxParser* parser_ = nullptr;

    int frontier_ = 0;  // blocks [0, frontier_) hold final end states
    // Blocks (frontier_, chainEnd_) hold end states that are right for the
    // stored end state of the block before them, so once a block at the
    // frontier ends as it did before, the frontier moves to chainEnd_.
    int chainEnd_ = 0;
    // Blocks [frontier_, unsettledEnd_) were edited: their stored end states
    // say nothing about the blocks below.
    int unsettledEnd_ = 0;
    int blockCount_ = 1;
    int generation_ = 1;  // formats made under another generation are stale
    bool formatting_ = false;
    long parsedBlocks_ = 0;

    QTimer* idle_ = nullptr;
    bool idleStates_ = true;

    std::string bytes_;
    std::string attrs_;
    std::vector<int> charByte_;
    std::array<QTextCharFormat, 256> formats_;
    std::array<bool, 256> haveFormat_{};
    std::array<bool, 256> plainFormat_{};
};

}  // namespace lumetra::gui
