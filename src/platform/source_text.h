#pragma once
// A source file's bytes and the program's text.
//
// The program's text is UTF-8, and bytes of it that are not valid UTF-8
// stand for Windows-1252 characters (codepage.h). A source file is that text
// as it is, or that text after a byte-order mark: EF BB BF (UTF-8), FF FE
// (UTF-16, little-endian) or FE FF (UTF-16, big-endian). The mark is no
// character of the text: it is taken off, and the form it named is kept
// beside the text so that a file can be written back as it came. Without a
// mark the bytes are the text, unchanged (no guessing at UTF-16 from NUL
// bytes: a file without a mark reads exactly as it always did).
//
// Writing back gives the bytes read: EncodeSourceText(DecodeSourceBytes(b))
// == b for every b but one malformed kind, a UTF-16 file of an odd length,
// whose stray last byte reads as U+FFFD. A lone surrogate of a UTF-16 file
// is kept as its three-byte UTF-8 pattern (ED A0..BF 80..BF), which the text
// shows as Windows-1252 bytes and the encoder turns back into that surrogate.

#include <cstdint>
#include <string>
#include <string_view>

namespace lumetra::platform {

enum class SourceEncoding : std::uint8_t { Utf8, Utf16LE, Utf16BE };

// How a source file held its text.
struct SourceForm {
    SourceEncoding encoding = SourceEncoding::Utf8;
    bool byteOrderMark = false;
    bool operator==(const SourceForm&) const = default;
};

struct SourceText {
    std::string text;  // the program's text
    SourceForm form;
};

// A source's bytes as the program's text; never fails.
SourceText DecodeSourceBytes(std::string bytes);
// The program's text as a file of `form`: the mark first when it had one.
std::string EncodeSourceText(std::string_view text, SourceForm form);
// ReadFileBytes (paths.h) and DecodeSourceBytes; throws EFOpenError as it.
SourceText ReadSourceFile(const std::string& path);

}  // namespace lumetra::platform
