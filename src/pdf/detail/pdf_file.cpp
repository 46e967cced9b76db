/*
 * Writes one PDF front to back through an output sink, adding every byte's length to `size_` so
 * each object's start offset is known as it is written; `offsets_` collects those offsets for the
 * cross-reference table at the end. Object numbers come from `objectCount_`, and a stream object
 * is written in order: `WriteObject` with `close` false, then `WriteStream`. `WriteDataStream`
 * runs that order after compressing and encrypting the data. Encryption goes through hooks that
 * leave data as is until `SetEncryptionHooks` installs them.
 */
#include "pdf/detail/pdf_file.h"

#include <cstdio>

namespace lumetra::pdf {

PdfFile::PdfFile(engine::OutputSink& sink, TgtCompression compression)
    : sink_(sink), compression_(compression) {}

void PdfFile::RecordOffset(int number, std::uint64_t offset) {
    // try_emplace keeps the first offset recorded for a number, so a later record for the same
    // number changes nothing.
    offsets_.try_emplace(number, offset);
}

void PdfFile::Write(std::string_view bytes) {
    sink_.Write(bytes);
    // Counting here keeps `size_` equal to the sink's position, which every recorded offset relies
    // on.
    size_ += bytes.size();
}

void PdfFile::Write(std::span<const std::uint8_t> bytes) {
    sink_.Write(bytes);
    size_ += bytes.size();
}

std::string PdfFile::ObjectText(std::string_view body, int number, bool close) {
    std::string s = std::to_string(number);
    s += " 0 obj\r\n";
    // A body holding CR LF is taken as dictionary entries and wrapped in << >>; a one-line body
    // such as a length "1234" is written bare.
    if (body.find(kCrLf) != std::string_view::npos) {
        s += "<<\r\n";
        s += body;
        s += ">>";
    } else {
        s += body;
    }
    s += kCrLf;
    if (close) s += "endobj\r\n";
    return s;
}

void PdfFile::WriteObject(std::string_view body, int number, bool close) {
    // The offset is taken before writing, so it points at "n 0 obj".
    RecordOffset(number, size_);
    Write(ObjectText(body, number, close));
}

void PdfFile::WriteStream(std::span<const std::uint8_t> data) {
    Write("stream\r\n");
    Write(data);
    Write("\r\nendstream\r\nendobj\r\n");
}

void PdfFile::WriteDataStream(std::string_view entries, std::span<const std::uint8_t> data,
                              int number) {
    std::vector<std::uint8_t> bytes = Compress(data);
    EncryptStream(bytes, number);
    std::string dict(entries);
    int lengthNumber = 0;
    if (compression_.Enabled) {
        // The length object's number is taken before the stream is written, so the dictionary can
        // refer to it (for example "/Length\r\n8 0 R"); its value is written once the stream is
        // out.
        lengthNumber = NextObjectNumber();
        dict += "/Length\r\n" + Ref(lengthNumber) + "/Filter/FlateDecode";
    } else {
        dict += "/Length\r\n" + std::to_string(bytes.size());
    }
    dict += kCrLf;
    WriteObject(dict, number, false);
    WriteStream(bytes);
    // Zero means no length object, since allocated numbers start at 6.
    if (lengthNumber) WriteObject(std::to_string(bytes.size()), lengthNumber);
}

std::string PdfFile::Ref(int number) {
    return std::to_string(number) + " 0 R";
}

std::vector<std::uint8_t> PdfFile::Compress(std::span<const std::uint8_t> data) const {
    if (!compression_.Enabled) return {data.begin(), data.end()};
    return Deflate(data, compression_.Level);
}

void PdfFile::SetEncryptionHooks(StreamHook stream, StringHook string) {
    encryptStream_ = std::move(stream);
    encryptString_ = std::move(string);
}

void PdfFile::EncryptStream(std::vector<std::uint8_t>& data, int number) const {
    if (encryptStream_) encryptStream_(data, number);
}

std::string PdfFile::EncryptString(std::string_view text, int number) const {
    if (encryptString_) return encryptString_(text, number);
    return std::string(text);
}

std::string PdfFile::TextString(std::u16string_view text, int number) const {
    return HexString(EncryptString(TextStringBytes(text), number));
}

void PdfFile::WriteCrossReferenceAndTrailer(std::string_view trailerBody) {
    // Taken before the table is written, so startxref points at "xref".
    const std::uint64_t start = size_;
    std::string s = "xref\r\n0 " + std::to_string(objectCount_ + 1) + "\r\n0000000000 65535 f\r\n";
    char line[32];
    for (int n = 1; n <= objectCount_; ++n) {
        const auto it = offsets_.find(n);
        if (it != offsets_.end()) {
            // %.10llu zero-pads to ten digits, so offset 1234 becomes 0000001234.
            std::snprintf(line, sizeof line, "%.10llu 00000 n\r\n",
                          static_cast<unsigned long long>(it->second));
        } else {
            // A number that was allocated but never written gets a free entry, which keeps the
            // entry count equal to the header's objectCount_ + 1.
            std::snprintf(line, sizeof line, "0000000000 65535 f\r\n");
        }
        s += line;
    }
    s += "trailer\r\n<<\r\n";
    s += trailerBody;
    s += "\r\n>>\r\nstartxref\r\n" + std::to_string(start) + "\r\n%%EOF";
    Write(s);
}

}  // namespace lumetra::pdf
