#include "platform/screen.h"

#include <charconv>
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

}  // namespace lumetra::platform
