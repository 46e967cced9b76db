// hello.cpp: a small tour of what the C++ colouring knows.
/* Block comments may span
   several lines; non-ASCII text stays intact: Grüße, naïve café, π ≈ 3.14159 */
#include <cstdint>
#include <cstdio>
#include <string_view>

// Each argument is expanded, and so evaluated, more than once; v up to three times. For CLAMP(4,
// 0, 2): 4 < 0 is false and 4 > 2 is true, so the result is 2.
#define CLAMP(v, lo, hi) \
    ((v) < (lo) ? (lo)   \
                : ((v) > (hi) ? (hi) : (v)))

#if defined(__cplusplus) && __cplusplus >= 202002L
#  define LUMETRA_HAS_CXX20 1
#endif

namespace demo {

constexpr std::uint32_t kMagic = 0xCAFE'F00Du;   // hexadecimal, digit separator
constexpr unsigned kMask = 0b1010'0101;          // binary
constexpr long long kBig = 9'000'000'000LL;      // suffixes
constexpr unsigned long long kAll = 0xFFFFFFFFFFFFFFFFull;
constexpr double kTiny = 1.5e-3;                 // exponent
constexpr float kHalf = .5f;
constexpr int kOctal = 0755;

struct Greeting {
    std::string_view text;
    char32_t mark = U'\u263A';
    bool loud = false;
};

// In a raw string \n stays two characters, a backslash and an n.
const char* const kBanner = R"(<html lang="en">\n is not an escape here)";
// The value begins and ends with a line break, because the raw literal spans lines.
const char* const kUsage = R"(
usage: hello [--loud]
)";
const char8_t* kUtf8 = u8"Grüße";
const wchar_t* kWide = L"tab\tquote\"backslash\\";

template <typename T>
requires(sizeof(T) <= 8)
[[nodiscard]] constexpr T Twice(T value) noexcept {
    // The cast is needed because value * 2 promotes char or short to int.
    return static_cast<T>(value * 2);
}

}  // namespace demo

int main(int argc, char** argv) {
    using namespace demo;
    const Greeting hello{"Hello, world", U'!', argc > 1};
    if (hello.loud && argv[1] != nullptr) {
        std::printf("%s%c\n", hello.text.data(), '!');
    } else {
        std::printf("%.*s\n", static_cast<int>(hello.text.size()), hello.text.data());
    }
    for (std::size_t i = 0; i < 3u; ++i) {
        // Twice gives 0, 2 and 4 for i from 0 to 2, and CLAMP caps these at 2, so the second
        // column prints 0, 2, 2.
        std::printf("%zu %d\n", i, CLAMP(Twice(static_cast<int>(i)), 0, 2));
    }
    std::printf("%08x %u %lld %g %g %o\n", kMagic, kMask, kBig, kTiny, kHalf, kOctal);
    return kAll == ~0ull ? 0 : 1;
}
