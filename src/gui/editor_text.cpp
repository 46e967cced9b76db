/*
 * Converts between a file's bytes and the widget's UTF-16 blocks in both directions. DecodeBytes
 * produces the text plus side lists: ranges of byte characters, line ends that differ, and the
 * first line end. ReplaceWithDecoded and MarkDecoded put those lists onto a document as character
 * and block format properties. BlockBytes and DocumentBytes read them back: units in marked
 * fragments become single Windows-1252 bytes, other text is encoded as UTF-8, and each block's own
 * line end, or the document's, is written between blocks. Positions in the side lists are UTF-16
 * offsets into the decoded text, so they are only meaningful on a document holding exactly that
 * text.
 */
#include "gui/editor_text.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/codepage.h"

namespace lumetra::gui {

namespace {

// Code points the text document reads as structure rather than text.
bool IsStructural(char32_t cp) {
    // The document would turn these code points into block or frame boundaries, so the decoder
    // keeps their bytes as separate characters instead.
    return cp == 0x2028 || cp == 0x2029 || cp == 0xFFFC || cp == 0xFDD0 || cp == 0xFDD1;
}

void AppendCodePoint(QString& t, char32_t cp) {
    // A code point above U+FFFF becomes a surrogate pair; for example, U+1F600 becomes D83D DE00.
    if (cp > 0xFFFF) {
        t.append(QChar(QChar::highSurrogate(cp)));
        t.append(QChar(QChar::lowSurrogate(cp)));
    } else {
        t.append(QChar(static_cast<char16_t>(cp)));
    }
}

// UTF-16 units to bytes; in a fragment of byte characters each character
// that has a Windows-1252 byte at or above 0x80 is that byte.
void AppendUnits(const QString& s, bool raw, std::string& out, std::vector<int>* charByte) {
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t u = s[i].unicode();
        if (u < 0x80) {
            // charByte gets one entry per UTF-16 unit, which is the offset of that unit's first
            // byte in `out`.
            if (charByte) charByte->push_back(static_cast<int>(out.size()));
            out += static_cast<char>(u);
            ++i;
            continue;
        }
        // In a marked fragment, a unit that maps to a byte at or above 0x80 is written as that
        // byte; for example, U+00E9 becomes 0xE9 rather than C3 A9. A lower result falls through
        // to UTF-8.
        if (raw) {
            const int byte = platform::CodePointToCp1252(u);
            if (byte >= 0x80) {
                if (charByte) charByte->push_back(static_cast<int>(out.size()));
                out += static_cast<char>(byte);
                ++i;
                continue;
            }
        }
        char32_t cp = u;
        int units = 1;
        if (QChar::isHighSurrogate(u) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(u, s[i + 1].unicode());
            units = 2;
        }
        // A surrogate pair pushes two entries with the same offset, which keeps charByte aligned
        // with UTF-16 units.
        if (charByte)
            for (int k = 0; k < units; ++k) charByte->push_back(static_cast<int>(out.size()));
        platform::AppendUtf8(out, cp);  // an unpaired surrogate becomes U+FFFD
        i += units;
    }
}

}  // namespace

QColor ToQColor(platform::TColor color) {
    const platform::Rgb rgb = platform::ColorToRgb(color);
    return QColor(rgb.r, rgb.g, rgb.b);
}

DecodedText DecodeBytes(std::string_view bytes) {
    DecodedText d;
    QString& t = d.text;
    t.reserve(static_cast<qsizetype>(bytes.size()));
    const size_t n = bytes.size();
    const char* const data = bytes.data();
    bool endSeen = false;
    int block = 0;
    // Extends the last range when the new position directly follows it. For example, marks at text
    // positions 5 and 6 give the single range (5,2).
    auto markRaw = [&d](int pos) {
        if (!d.raw.empty() && d.raw.back().first + d.raw.back().second == pos) {
            ++d.raw.back().second;
        } else {
            d.raw.emplace_back(pos, 1);
        }
    };
    size_t i = 0;
    while (i < n) {
        // Plain ASCII in one piece: most sources are nothing else.
        size_t run = i;
        while (run < n) {
            const auto c = static_cast<unsigned char>(data[run]);
            if (c >= 0x80 || c == '\n' || c == '\r') break;
            ++run;
        }
        if (run > i) {
            t.append(QLatin1String(data + i, static_cast<qsizetype>(run - i)));
            i = run;
            if (i == n) break;
        }
        const auto b = static_cast<unsigned char>(data[i]);
        // CR LF counts as one line end, and a lone CR or LF counts as a line end too. The first
        // line end seen becomes lineEnd; each later one that differs is recorded with the index of
        // the block it ends. For example, "a\r\nb\nc" gives lineEnd "\r\n", ends {(1,"\n")} and
        // the text "a\nb\nc". Without any line end, lineEnd keeps its "\n" default.
        if (b == '\n' || b == '\r') {
            QString end;
            if (b == '\r' && i + 1 < n && data[i + 1] == '\n') {
                end = QStringLiteral("\r\n");
                i += 2;
            } else {
                end = b == '\n' ? QStringLiteral("\n") : QStringLiteral("\r");
                ++i;
            }
            if (!endSeen) {
                d.lineEnd = end;
                endSeen = true;
            } else if (end != d.lineEnd) {
                d.ends.emplace_back(block, end);
            }
            t.append(u'\n');
            ++block;
            continue;
        }
        // A nonzero length means a UTF-8 sequence starts here; the decoded code point is appended
        // unless it is structural.
        const size_t len = platform::Utf8SequenceLength(bytes, i);
        if (len > 0) {
            size_t next = i;
            const char32_t cp = platform::DecodeUtf8(bytes, next);
            if (!IsStructural(cp)) {
                AppendCodePoint(t, cp);
                i += len;
                continue;
            }
            // The bytes of a structural code point are kept one by one as marked Windows-1252
            // characters. For example, U+2028 (E2 80 A8) becomes three marked characters, which
            // are written back as the same three bytes.
            for (size_t k = 0; k < len; ++k) {
                markRaw(static_cast<int>(t.size()));
                AppendCodePoint(
                    t, platform::Cp1252ToCodePoint(static_cast<unsigned char>(data[i + k])));
            }
            i += len;
            continue;
        }
        // A byte that starts no sequence becomes one marked Windows-1252 character.
        markRaw(static_cast<int>(t.size()));
        AppendCodePoint(t, platform::Cp1252ToCodePoint(b));
        ++i;
    }
    return d;
}

namespace {

// Positions are shifted by `start` and block numbers by `startBlock`, and both callers pass 0.
// mergeCharFormat adds the mark while keeping the characters' other attributes.
void Mark(QTextDocument& doc, const DecodedText& decoded, int start, int startBlock) {
    QTextCursor c(&doc);
    if (!decoded.raw.empty()) {
        QTextCharFormat raw;
        raw.setProperty(kRawBytesProperty, true);
        for (const auto& [pos, len] : decoded.raw) {
            c.setPosition(start + pos);
            c.setPosition(start + pos + len, QTextCursor::KeepAnchor);
            c.mergeCharFormat(raw);
        }
    }
    for (const auto& [block, end] : decoded.ends) {
        const QTextBlock b = doc.findBlockByNumber(startBlock + block);
        // With the cursor at the block's start and no selection, setBlockFormat changes only that
        // one block.
        c.setPosition(b.position());
        QTextBlockFormat f = b.blockFormat();
        f.setProperty(kLineEndProperty, end);
        c.setBlockFormat(f);
    }
}

}  // namespace

void ReplaceWithDecoded(QTextCursor& cursor, const DecodedText& decoded,
                        const QString& documentLineEnd) {
    // The edit block makes the removal, the insertion and the marks a single undo step.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    // The new blocks inherit the block format of the insertion point: when
    // the text's line end is not the document's, every block carries its own.
    QTextBlockFormat blockFormat = cursor.blockFormat();
    if (decoded.lineEnd != documentLineEnd) {
        blockFormat.setProperty(kLineEndProperty, decoded.lineEnd);
    } else {
        blockFormat.clearProperty(kLineEndProperty);
    }
    cursor.setBlockFormat(blockFormat);
    // An empty character format keeps the removed text's formats from carrying over; the raw marks
    // are added afterwards by Mark.
    cursor.insertText(decoded.text, QTextCharFormat());
    Mark(*cursor.document(), decoded, 0, 0);
    cursor.endEditBlock();
}

void MarkDecoded(QTextDocument& doc, const DecodedText& decoded) {
    // With nothing to mark, no edit block is opened, so no undo step is recorded.
    if (decoded.raw.empty() && decoded.ends.empty()) return;
    QTextCursor c(&doc);
    c.beginEditBlock();
    Mark(doc, decoded, 0, 0);
    c.endEditBlock();
}

void BlockBytes(const QTextBlock& block, bool checkRaw, std::string& out,
                std::vector<int>* charByte) {
    out.clear();
    if (charByte) charByte->clear();
    // Without checkRaw, fragment formats are ignored and all text is encoded as UTF-8. AppendUnits
    // is used only when per-unit offsets are wanted.
    if (!checkRaw) {
        const QString text = block.text();
        if (charByte) {
            AppendUnits(text, false, out, charByte);
        } else {
            const QByteArray utf8 = text.toUtf8();
            out.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
        }
    } else {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid()) continue;
            AppendUnits(f.text(), f.charFormat().boolProperty(kRawBytesProperty), out, charByte);
        }
    }
    // The closing total makes charByte one longer than the block's unit count. For example, "aé"
    // gives the bytes 61 C3 A9 and charByte {0,1,3}.
    if (charByte) charByte->push_back(static_cast<int>(out.size()));
}

std::string DocumentBytes(const QTextDocument& doc, bool checkRaw, const QString& lineEnd) {
    std::string out;
    out.reserve(static_cast<size_t>(doc.characterCount()) + 16);
    std::string line;
    int formatIndex = -1;
    std::string end;
    // A line end is written only between blocks, so text after the last line end gets none. Blocks
    // with the same format index share the same property, so the line end is looked up again only
    // when the index changes.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        BlockBytes(b, checkRaw, line);
        out += line;
        if (!b.next().isValid()) break;
        if (b.blockFormatIndex() != formatIndex) {
            formatIndex = b.blockFormatIndex();
            const QVariant own = b.blockFormat().property(kLineEndProperty);
            end = (own.isValid() ? own.toString() : lineEnd).toStdString();
        }
        out += end;
    }
    return out;
}

}  // namespace lumetra::gui
