#pragma once
// The editor's text as bytes. A source file is bytes (UTF-8 by default);
// the widget holds UTF-16 blocks. These functions map the one onto the other
// so that bytes survive loading and saving unchanged:
//
// - a byte that is not part of valid UTF-8 is shown as its Windows-1252
//   character and marked in the document (a character format property), so
//   saving writes the byte back; the code points the text document would
//   take as structure (U+2028, U+2029, U+FFFC, U+FDD0, U+FDD1) are kept the
//   same way, byte by byte;
// - lines end at LF, CR LF or a lone CR, as in exporting::TDCMemo; the line
//   end the file uses first is the document's, and a line that ends
//   differently carries its own in its block format;
// - the text after the last line end is the last block, so a missing final
//   line end stays missing and a present one present.

#include <QColor>
#include <QString>
#include <QTextFormat>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QTextBlock;
class QTextCursor;
class QTextDocument;

#include "platform/color.h"

namespace lumetra::gui {

// A colour value as the widgets paint it (system colours resolved).
QColor ToQColor(platform::TColor color);

// Character format property: the characters stand for single bytes.
inline constexpr int kRawBytesProperty = QTextFormat::UserProperty + 1;
// Block format property: the line end after this block (a QString).
inline constexpr int kLineEndProperty = QTextFormat::UserProperty + 2;

struct DecodedText {
    QString text;                               // blocks separated by '\n'
    std::vector<std::pair<int, int>> raw;       // (position, length) of byte characters
    std::vector<std::pair<int, QString>> ends;  // (block, line end) differing from lineEnd
    QString lineEnd = QStringLiteral("\n");     // the first line end of the bytes
};

DecodedText DecodeBytes(std::string_view bytes);

// Replaces the whole text of the cursor's document by `decoded` as one edit
// (one undo step), with the byte marks and the line ends that differ from
// `documentLineEnd`.
void ReplaceWithDecoded(QTextCursor& cursor, const DecodedText& decoded,
                        const QString& documentLineEnd);
// Puts the byte marks and own line ends of `decoded` on a document that
// holds exactly decoded.text (after setPlainText).
void MarkDecoded(QTextDocument& doc, const DecodedText& decoded);

// The bytes of one block, without its line end. With `checkRaw` the block's
// fragments are looked at for byte marks (a document without any may skip
// that). `charByte`, when given, receives for each UTF-16 unit of the block
// the offset of its character's first byte, plus the total at the end.
void BlockBytes(const QTextBlock& block, bool checkRaw, std::string& out,
                std::vector<int>* charByte = nullptr);

// The whole document as bytes; `lineEnd` is the document's line end.
std::string DocumentBytes(const QTextDocument& doc, bool checkRaw, const QString& lineEnd);

}  // namespace lumetra::gui
