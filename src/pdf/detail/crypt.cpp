/*
 * Computes the keys and dictionary entries of the PDF standard security handler on top of a local
 * MD5 and RC4. The TgtPDFEncryption constructor runs the whole derivation once. It hashes the file
 * name and date into the file identifier, then builds O from the padded owner and user passwords
 * and P from the permissions. It then builds the document key from the padded user password, O, P
 * and the identifier, and finally U from that key. ObjectKey mixes the document key with an object
 * number for the RC4 pass that Encrypt applies, and DictionaryBody writes the stored values as
 * text.
 */
#include "pdf/detail/crypt.h"

#include <algorithm>
#include <cstring>

#include "pdf/detail/format.h"

namespace lumetra::pdf {

// ---------------------------------------------------------------------------
// MD5, RFC 1321 section 3.
// ---------------------------------------------------------------------------

namespace {

// Left rotation; every shift in kShift lies between 4 and 23, so neither shift count reaches 0 or
// 32.
constexpr std::uint32_t Rotl(std::uint32_t x, int s) {
    return (x << s) | (x >> (32 - s));
}

// Per-step shift amounts, rounds 1 to 4.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// T[i] = floor(2^32 * abs(sin(i + 1))), tabulated in the RFC.
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

// buffer_ starts zeroed, but only its first buffered_ bytes are ever meaningful.
Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, buffer_{} {}

void Md5::Block(const std::uint8_t* p) {
    std::uint32_t x[16];
    // Loads the 64-byte block as sixteen little-endian words: bytes 01 02 03 04 give 0x04030201.
    for (int i = 0; i < 16; ++i) {
        x[i] = static_cast<std::uint32_t>(p[4 * i]) |
               (static_cast<std::uint32_t>(p[4 * i + 1]) << 8) |
               (static_cast<std::uint32_t>(p[4 * i + 2]) << 16) |
               (static_cast<std::uint32_t>(p[4 * i + 3]) << 24);
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    // Sixty-four steps in four rounds of sixteen; each round picks its own boolean function f and
    // message word order k, so step 17 in round two reads word (5*17+1)%16 = 6.
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int k;
        if (i < 16) {
            f = (b & c) | (~b & d);
            k = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            k = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            k = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            k = (7 * i) % 16;
        }
        // The new b mixes the old a with f, the step constant and the message word, rotated; then
        // the words shift one place (a takes d, d takes c, c takes b) for the next step.
        const std::uint32_t next = b + Rotl(a + f + kSine[i] + x[k], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adds the block's result to the chaining state modulo 2^32, so each block depends on all
    // earlier ones.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::Update(std::span<const std::uint8_t> data) {
    // The total byte count is kept before any buffering; Final turns it into the bit length of the
    // padding.
    length_ += data.size();
    std::size_t pos = 0;
    // Tops up a partial block first; if the new data still does not fill it, everything stays
    // buffered and no block is processed. Empty data changes nothing.
    if (buffered_ > 0) {
        const std::size_t take = std::min(data.size(), 64 - buffered_);
        std::memcpy(buffer_ + buffered_, data.data(), take);
        buffered_ += take;
        pos = take;
        if (buffered_ < 64) return;
        Block(buffer_);
        buffered_ = 0;
    }
    // Whole blocks are processed straight from the caller's data; a tail under 64 bytes is copied
    // for the next Update or Final.
    for (; pos + 64 <= data.size(); pos += 64) Block(data.data() + pos);
    if (pos < data.size()) {
        buffered_ = data.size() - pos;
        std::memcpy(buffer_, data.data() + pos, buffered_);
    }
}

void Md5::Update(std::string_view data) {
    Update(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::array<std::uint8_t, 16> Md5::Final() {
    // Padding: one 1 bit, zeros to 56 mod 64 bytes, then the length in bits,
    // low byte first.
    const std::uint64_t bits = length_ * 8;
    // The bit length was taken above, before the padding Update below adds its own bytes to
    // length_.
    std::uint8_t tail[72] = {0x80};
    // Pads so that the buffered bytes plus padding end 8 bytes short of a block boundary: 10
    // buffered bytes get 46 padding bytes and 8 length bytes, 64 in all; 60 buffered bytes get 60
    // plus 8, ending at 128. The largest case, 56 buffered, needs 64 + 8 = 72 bytes, the size of
    // tail.
    const std::size_t padLength = (buffered_ < 56 ? 56 : 120) - buffered_;
    for (int i = 0; i < 8; ++i) tail[padLength + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    Update(std::span<const std::uint8_t>(tail, padLength + 8));
    std::array<std::uint8_t, 16> digest{};
    // Serialises the four state words low byte first, word 0 first.
    for (int i = 0; i < 16; ++i) {
        digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (8 * (i % 4)));
    }
    return digest;
}

std::array<std::uint8_t, 16> Md5::Digest(std::span<const std::uint8_t> data) {
    Md5 md5;
    md5.Update(data);
    return md5.Final();
}

// ---------------------------------------------------------------------------
// RC4.
// ---------------------------------------------------------------------------

Rc4::Rc4(std::span<const std::uint8_t> key) : s_{} {
    // Key lengths outside 1 to 256 bytes throw before any state is set up.
    if (key.empty() || key.size() > 256) throw ERC4Error("RC4: Invalid key length");
    for (int i = 0; i < 256; ++i) s_[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    // Key scheduling: j wraps modulo 256 through the uint8_t cast, and the key repeats cyclically,
    // so a 5-byte key is read as bytes 0-4, 0-4, ... across the 256 swaps.
    for (std::size_t i = 0; i < 256; ++i) {
        j = static_cast<std::uint8_t>(j + s_[i] + key[i % key.size()]);
        std::swap(s_[i], s_[j]);
    }
}

void Rc4::Apply(std::span<std::uint8_t> data) {
    // i_ and j_ persist between calls, so two Apply calls on adjacent pieces of data give the same
    // result as one call on both; restarting the key stream needs a fresh Rc4.
    for (std::uint8_t& byte : data) {
        i_ = static_cast<std::uint8_t>(i_ + 1);
        j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
        std::swap(s_[i_], s_[j_]);
        byte ^= s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
    }
}

// ---------------------------------------------------------------------------
// The standard security handler, PDF 1.4 reference section 3.5.2.
// ---------------------------------------------------------------------------

namespace {

using Bytes = std::vector<std::uint8_t>;

// The padding string of algorithm 3.2, step 1.
constexpr std::uint8_t kPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

std::array<std::uint8_t, 32> PadPassword(std::string_view password) {
    std::array<std::uint8_t, 32> padded{};
    // Passwords longer than 32 bytes are cut to 32; a shorter one is followed by the first 32 - n
    // bytes of kPadding, so a 3-byte password takes 29 padding bytes.
    const std::size_t n = std::min<std::size_t>(password.size(), 32);
    std::memcpy(padded.data(), password.data(), n);
    std::memcpy(padded.data() + n, kPadding, 32 - n);
    return padded;
}

// Revision 3 strengthens a digest by hashing its first keyLength bytes 50
// more times (only whole 16-byte keys are produced here).
void Strengthen(std::array<std::uint8_t, 16>& digest, std::size_t keyLength) {
    // Each round hashes only the first keyLength bytes of the previous digest; with keyLength 16
    // that is the whole digest.
    for (int i = 0; i < 50; ++i) digest = Md5::Digest(std::span(digest.data(), keyLength));
}

// RC4 under key, then for revision 3 19 more passes, pass i under the key
// with every byte XOR-ed with i.
void EncryptPasses(std::span<std::uint8_t> data, std::span<const std::uint8_t> key,
                   bool revision3) {
    // Revision 2 stops after this single RC4 pass.
    Rc4(key).Apply(data);
    if (!revision3) return;
    Bytes passKey(key.begin(), key.end());
    // Passes 1 to 19 each start a fresh Rc4 over the already encrypted data; a key byte 0x10
    // becomes 0x13 in pass 3.
    for (int pass = 1; pass <= 19; ++pass) {
        for (std::size_t k = 0; k < key.size(); ++k) {
            passKey[k] = static_cast<std::uint8_t>(key[k] ^ pass);
        }
        Rc4(passKey).Apply(data);
    }
}

}  // namespace

std::int32_t PermissionWord(TgtPDFEncryptionLevel level, TgtUserPermissions permissions) {
    using enum TgtUserPermissionsType;
    const bool revision3 = level == TgtPDFEncryptionLevel::el128bit;
    // Bits 1-2 must be 0; bits 7-8 and 13-32 are reserved and set to 1 (for
    // revision 2 also bits 9-12, which have no meaning there).
    std::int32_t p = revision3 ? -3904 : -64;
    // Each allowed right adds its bit to the negative base; revision 2 with print and copy gives
    // -64 + 4 + 16 = -44.
    if (permissions.Has(AllowPrint)) p += 4;
    if (permissions.Has(AllowModify)) p += 8;
    if (permissions.Has(AllowCopy)) p += 16;
    if (permissions.Has(AllowAnnotation)) p += 32;
    // Bits 9 to 12 are added only for revision 3, because the revision 2 base -64 already has them
    // set.
    if (revision3) {
        if (permissions.Has(AllowFormFill)) p += 256;
        if (permissions.Has(AllowAccessibility)) p += 512;
        if (permissions.Has(AllowDocAssembly)) p += 1024;
        // Bit 12 (faithful print) only means something next to bit 3.
        if (permissions.Has(AllowHighResPrint) && permissions.Has(AllowPrint)) p += 2048;
    }
    return p;
}

TgtPDFEncryption::TgtPDFEncryption(std::string_view fileName,
                                   const TgtPDFEncryptionSettings& settings,
                                   std::string_view dateString)
    : settings_(settings) {
    // n is the document key length in bytes: 16 for 128-bit, 5 for any other level.
    const bool revision3 = settings_.Level == TgtPDFEncryptionLevel::el128bit;
    const std::size_t n = revision3 ? 16 : 5;

    // File identifier: the trailer's /ID, unique per file name and time.
    Md5 idHash;
    // The identifier hashes the file name and then the date string, with no separator between
    // them.
    idHash.Update(fileName);
    idHash.Update(dateString);
    fileId_ = idHash.Final();

    const auto paddedUser = PadPassword(settings_.UserPassword);
    // An empty owner password falls back to the user password for the O computation.
    const auto paddedOwner = PadPassword(settings_.OwnerPassword.empty() ? settings_.UserPassword
                                                                         : settings_.OwnerPassword);

    // O, algorithm 3.3.
    auto ownerDigest = Md5::Digest(paddedOwner);
    if (revision3) Strengthen(ownerDigest, n);
    o_ = paddedUser;
    // O is the padded user password encrypted under the first n bytes of the owner digest; it must
    // be computed before the document key, which hashes it.
    EncryptPasses(o_, std::span(ownerDigest.data(), n), revision3);

    // P, too, must be set before the key hash below reads it.
    p_ = PermissionWord(settings_.Level, settings_.UserPermissions);

    // The document key, algorithm 3.2.
    Md5 keyHash;
    keyHash.Update(paddedUser);
    keyHash.Update(o_);
    // P enters the hash as the four bytes of its two's complement bits, low byte first: -44 is
    // 0xFFFFFFD4, giving D4 FF FF FF.
    const auto pBits = static_cast<std::uint32_t>(p_);
    const std::uint8_t pBytes[4] = {
        static_cast<std::uint8_t>(pBits), static_cast<std::uint8_t>(pBits >> 8),
        static_cast<std::uint8_t>(pBits >> 16), static_cast<std::uint8_t>(pBits >> 24)};
    keyHash.Update(pBytes);
    keyHash.Update(fileId_);
    auto keyDigest = keyHash.Final();
    if (revision3) Strengthen(keyDigest, n);
    // Only the first n bytes become the key: 5 for revision 2, the whole digest for revision 3.
    key_.assign(keyDigest.begin(), keyDigest.begin() + static_cast<std::ptrdiff_t>(n));

    // U, algorithm 3.4 (revision 2) or 3.5 (revision 3, the last 16 bytes
    // arbitrary: zeros).
    if (revision3) {
        // Revision 3 U: MD5 of the padding string and the file identifier, encrypted with the
        // 20-pass scheme under the document key.
        Md5 uHash;
        uHash.Update(kPadding);
        uHash.Update(fileId_);
        auto u = uHash.Final();
        EncryptPasses(u, key_, true);
        // Zeroes all 32 bytes, then overwrites the first 16, leaving bytes 16 to 31 zero.
        u_.fill(0);
        std::copy(u.begin(), u.end(), u_.begin());
    } else {
        // Revision 2 U is the padding string RC4-encrypted under the 5-byte document key.
        std::copy(std::begin(kPadding), std::end(kPadding), u_.begin());
        Rc4(key_).Apply(u_);
    }
}

std::vector<std::uint8_t> TgtPDFEncryption::ObjectKey(int objectNumber, int generation) const {
    // Algorithm 3.1.
    Md5 md5;
    md5.Update(key_);
    // The object number contributes its low three bytes and the generation its low two, each low
    // byte first.
    const auto number = static_cast<std::uint32_t>(objectNumber);
    const auto gen = static_cast<std::uint32_t>(generation);
    const std::uint8_t suffix[5] = {
        static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
        static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(gen),
        static_cast<std::uint8_t>(gen >> 8)};
    md5.Update(suffix);
    const auto digest = md5.Final();
    // n + 5 capped at 16: a 5-byte document key gives 10-byte object keys, a 16-byte key gives 16.
    const std::size_t length = std::min<std::size_t>(key_.size() + 5, 16);
    return {digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(length)};
}

void TgtPDFEncryption::Encrypt(std::span<std::uint8_t> data, int objectNumber) const {
    // Empty data returns before any key is derived; the generation is always the default 0 here.
    if (data.empty()) return;
    Rc4(ObjectKey(objectNumber)).Apply(data);
}

std::string TgtPDFEncryption::DictionaryBody() const {
    const bool revision3 = settings_.Level == TgtPDFEncryptionLevel::el128bit;
    std::string body = revision3 ? "/V 2/R 3" : "/V 1/R 2";
    body += "/P ";
    body += std::to_string(p_);
    // Only revision 3 names a key length; the revision 2 body has no /Length entry.
    if (revision3) body += "/Length 128";
    body += "/Filter/Standard/O ";
    body += HexString(o_);
    body += "/U ";
    body += HexString(u_);
    body += "\r\n";
    return body;
}

}  // namespace lumetra::pdf
