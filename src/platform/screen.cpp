#include "platform/screen.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace lumetra::platform {

namespace {

int ReadPixelsPerInch() {
    constexpr int kDefault = 96;
    const char* env = std::getenv("LUMETRA_PPI");
    if (env == nullptr) return kDefault;
    const char* end = env + std::strlen(env);
    int value = 0;
    auto [ptr, ec] = std::from_chars(env, end, value);
    if (ec != std::errc() || ptr != end || value <= 0) return kDefault;
    return value;
}

}  // namespace

int ScreenPixelsPerInch() {
    // Every measurement in a document depends on this; changing it halfway
    // through a run would make pages disagree with each other.
    static const int ppi = ReadPixelsPerInch();
    return ppi;
}

int MulDiv(int a, int b, int c) {
    const std::int64_t num = static_cast<std::int64_t>(a) * b;
    const std::int64_t den = c;
    const std::int64_t absNum = num < 0 ? -num : num;
    const std::int64_t absDen = den < 0 ? -den : den;
    const std::int64_t q = (absNum + absDen / 2) / absDen;
    return static_cast<int>(((num < 0) != (den < 0)) ? -q : q);
}

}  // namespace lumetra::platform
