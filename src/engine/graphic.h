#pragma once
// Pictures the engine holds in its image list: a bitmap or an enhanced
// metafile. A picture in any other form (an encoded JPEG, PNG, GIF or icon
// the drawing layer cannot decode) is carried as EncodedPicture so that the
// engine can refuse it by name.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/geometry.h"

namespace lumetra::engine {

// An enhanced metafile: its bytes and its picture size in pixels (the
// header's frame). Construction checks the framing and throws gdi::EmfError
// for bytes that are not a metafile.
class TgtMetafile {
  public:
    explicit TgtMetafile(std::vector<std::uint8_t> bytes);

    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The frame in device pixels, right and bottom exclusive.
    const gdi::Rect& Frame() const { return frame_; }

    friend bool operator==(const TgtMetafile&, const TgtMetafile&) = default;

  private:
    std::vector<std::uint8_t> bytes_;
    gdi::Rect frame_;
    int width_ = 0;
    int height_ = 0;
};

struct EncodedPicture {
    std::string Format;  // "jpeg", "png", "gif", "ico", ...
    std::vector<std::uint8_t> Data;
    friend bool operator==(const EncodedPicture&, const EncodedPicture&) = default;
};

class TGraphic {
  public:
    TGraphic(gdi::Bitmap bitmap) : value_(std::move(bitmap)) {}       // NOLINT(implicit)
    TGraphic(TgtMetafile metafile) : value_(std::move(metafile)) {}   // NOLINT(implicit)
    TGraphic(EncodedPicture encoded) : value_(std::move(encoded)) {}  // NOLINT(implicit)

    const gdi::Bitmap* AsBitmap() const { return std::get_if<gdi::Bitmap>(&value_); }
    const TgtMetafile* AsMetafile() const { return std::get_if<TgtMetafile>(&value_); }
    const EncodedPicture* AsEncoded() const { return std::get_if<EncodedPicture>(&value_); }

    // The natural size in pixels (0 for encoded pictures).
    int Width() const;
    int Height() const;

    friend bool operator==(const TGraphic&, const TGraphic&) = default;

  private:
    std::variant<gdi::Bitmap, TgtMetafile, EncodedPicture> value_;
};

}  // namespace lumetra::engine
