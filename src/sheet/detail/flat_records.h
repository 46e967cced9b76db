#pragma once
// The record stream of the flat worksheet formats (Lotus .wk1, QuattroPro
// .wb1): each record is a 16-bit record number, a 16-bit body length and the
// body, little-endian throughout.

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumetra::sheet::detail {

// A record body under construction.
class RecordBody {
  public:
    RecordBody& U8(std::uint8_t v) {
        bytes_.push_back(static_cast<char>(v));
        return *this;
    }
    RecordBody& U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v & 0xFF));
        return U8(static_cast<std::uint8_t>(v >> 8));
    }
    RecordBody& F64(double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(bits >> (8 * i)));
        return *this;
    }
    RecordBody& Bytes(std::string_view v) {
        bytes_.append(v);
        return *this;
    }
    RecordBody& Zeros(std::size_t n) {
        bytes_.append(n, '\0');
        return *this;
    }
    const std::string& Data() const { return bytes_; }

  private:
    std::string bytes_;
};

// Appends one record to a stream of records.
inline void AppendRecord(std::string& stream, std::uint16_t number, const RecordBody& body) {
    if (body.Data().size() > 0xFFFF) throw std::length_error("record body over 65535 bytes");
    RecordBody header;
    header.U16(number).U16(static_cast<std::uint16_t>(body.Data().size()));
    stream += header.Data();
    stream += body.Data();
}

}  // namespace lumetra::sheet::detail
