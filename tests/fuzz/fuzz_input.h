#pragma once
// Takes values off the front of a fuzzer's input, the way a structured fuzz
// target needs them; reading past the end gives zeros.

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumetra::fuzz {

class Input {
  public:
    Input(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool Bool() { return Byte() & 1; }
    int Int(int lo, int hi) {  // inclusive
        const int span = hi - lo + 1;
        return lo + static_cast<int>((Byte() | (Byte() << 8)) % static_cast<unsigned>(span));
    }
    std::uint32_t Word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | Byte();
        return w;
    }
    std::string Bytes(size_t n) {
        std::string s;
        while (n-- > 0 && pos_ < size_) s += static_cast<char>(data_[pos_++]);
        return s;
    }
    std::string Rest() { return Bytes(size_ - pos_); }
    bool Empty() const { return pos_ >= size_; }

  private:
    const std::uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace lumetra::fuzz
