#pragma once
// Little-endian fields of the binary formats the drawing layer reads and
// writes (EMF records, DIBs, BMP files). Readers take the offset from the
// caller, who has checked that the field lies inside the span.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lumetra::gdi::detail {

inline std::uint16_t U16At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t U32At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::int32_t I32At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(U32At(b, at));
}
inline std::int16_t I16At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int16_t>(U16At(b, at));
}
inline float F32At(std::span<const std::uint8_t> b, std::size_t at) {
    return std::bit_cast<float>(U32At(b, at));
}

// Appends fields to a byte buffer.
class ByteWriter {
  public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v) {
        out_.push_back(static_cast<std::uint8_t>(v));
        out_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
    void Bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void Ascii(std::string_view s) {
        for (char c : s) out_.push_back(static_cast<std::uint8_t>(c));
    }
    void Zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    // Zero bytes up to the next multiple of 4 of the buffer's size.
    void PadTo4() { Zeros((4 - out_.size() % 4) % 4); }
    void PatchU32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::size_t Size() const { return out_.size(); }

  private:
    std::vector<std::uint8_t>& out_;
};

}  // namespace lumetra::gdi::detail
