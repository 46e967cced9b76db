#pragma once
// PdfFile: one PDF being written front to back through an output sink.
//
// It numbers the indirect objects, remembers the byte offset of each as it is
// written, and ends the file with the cross-reference table and the trailer,
// so nothing is ever sought back to or rewritten. Fixed numbers 1..5 are
// reserved by the writer (catalog, pages, information, procedure sets,
// resources); NextObjectNumber hands out 6, 7, ...
//
// Streams are compressed (Compress) and encrypted (EncryptStream) by the
// caller before WriteStream; strings that the standard security handler
// encrypts go through EncryptString. Both hooks do nothing until the writer
// installs them (an unencrypted document).

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/output_file.h"
#include "pdf/detail/format.h"

namespace lumetra::pdf {

class PdfFile {
  public:
    using StreamHook = std::function<void(std::vector<std::uint8_t>& data, int objectNumber)>;
    using StringHook = std::function<std::string(std::string_view text, int objectNumber)>;

    PdfFile(engine::OutputSink& sink, TgtCompression compression);
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    // ---- numbering
    // Numbers 1..5 are fixed; the first call returns 6.
    int NextObjectNumber() { return ++objectCount_; }
    int ObjectCount() const { return objectCount_; }
    // Bytes written so far.
    std::uint64_t Size() const { return size_; }
    // The first record of a number counts.
    void RecordOffset(int number, std::uint64_t offset);
    bool HasOffset(int number) const { return offsets_.contains(number); }

    // ---- raw output
    void Write(std::string_view bytes);
    void Write(std::span<const std::uint8_t> bytes);

    // ---- objects
    // Records the offset of `number` and writes "n 0 obj" CRLF body CRLF
    // ["endobj" CRLF when close]. A body holding a CR LF is wrapped as
    // "<<" CRLF body ">>".
    void WriteObject(std::string_view body, int number, bool close = true);
    // The same object text for a buffer other than the file (the side
    // buffer of a page); the offset is not recorded.
    static std::string ObjectText(std::string_view body, int number, bool close = true);
    // After WriteObject(..., close = false): "stream" CRLF data CRLF
    // "endstream" CRLF "endobj" CRLF.
    void WriteStream(std::span<const std::uint8_t> data);
    // A whole stream object whose data is compressed when compression is on
    // and encrypted for `number`: dictionary entries (no "<<"), then
    // "/Length" CRLF + a reference to a length object allocated here and
    // "/Filter/FlateDecode" when compressed, or "/Length " + size when not;
    // the length object follows the stream. Returns nothing; `number` must be
    // allocated already.
    void WriteDataStream(std::string_view entries, std::span<const std::uint8_t> data, int number);

    // "n 0 R".
    static std::string Ref(int number);

    // ---- compression and encryption
    const TgtCompression& Compression() const { return compression_; }
    // Data deflated at the compression level, or a copy when disabled.
    std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> data) const;
    void SetEncryptionHooks(StreamHook stream, StringHook string);
    void EncryptStream(std::vector<std::uint8_t>& data, int number) const;
    std::string EncryptString(std::string_view text, int number) const;
    // The hex string of a text string (FE FF + UTF-16BE) encrypted for
    // `number`.
    std::string TextString(std::u16string_view text, int number) const;

    // ---- the end
    // "xref" with an entry for 0..ObjectCount() (numbers never written get a
    // free entry, so the table always matches its header), "trailer",
    // "<<" CRLF trailerBody CRLF ">>" CRLF "startxref" CRLF offset CRLF
    // "%%EOF".
    void WriteCrossReferenceAndTrailer(std::string_view trailerBody);

  private:
    engine::OutputSink& sink_;
    TgtCompression compression_;
    int objectCount_ = 5;
    std::uint64_t size_ = 0;
    std::map<int, std::uint64_t> offsets_;
    StreamHook encryptStream_;
    StringHook encryptString_;
};

}  // namespace lumetra::pdf
