#include "pdf/ccitt.h"

// Placeholder until the fax coder lands.

namespace lumetra::pdf {

std::vector<std::uint8_t> EncodeCCITT(const gdi::Bitmap&, bool) {
    return {};
}

}  // namespace lumetra::pdf
