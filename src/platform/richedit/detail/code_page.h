#pragma once
// The code pages RTF names for 8-bit text (\ansicpg, \fcharset, \cpg) and the
// decoding of bytes in them to UTF-16.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace lumetra::richedit::detail {

inline constexpr int kCodePage1252 = 1252;
inline constexpr int kCodePageUtf8 = 65001;  // UTF-8, invalid bytes read as Windows-1252
inline constexpr int kCodePageSymbol = 42;   // bytes stand for themselves (U+0000..U+00FF)

// The code page of a font character set (\fcharset): 0 is Windows-1252,
// 1 (DEFAULT_CHARSET) and the unknown ones defer to the document's code page.
int CodePageOfCharSet(int charSet, int documentCodePage);

// Decodes byte strings of a code page, appending UTF-16 to `out`. Bytes the
// code page does not define, or a code page the system cannot convert, are
// read as Windows-1252, one byte each, so no byte is lost. Converters are
// opened once per code page and kept for the decoder's life.
class ByteDecoder {
  public:
    ByteDecoder();
    ~ByteDecoder();
    ByteDecoder(const ByteDecoder&) = delete;
    ByteDecoder& operator=(const ByteDecoder&) = delete;

    void Decode(std::string_view bytes, int codePage, std::u16string& out);

  private:
    class Converter;
    Converter* ConverterFor(int codePage);  // null when the system has none

    std::map<int, std::unique_ptr<Converter>> converters_;
};

}  // namespace lumetra::richedit::detail
