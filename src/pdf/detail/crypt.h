#pragma once
// The standard security handler of PDF 1.4: MD5 (RFC 1321), RC4, and the
// per-document values (file identifier, O, U, P, document key) of revision 2
// (40-bit key) and revision 3 (128-bit key), with the per-object keys that
// encrypt streams and strings.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types.h"
#include "pdf/settings.h"
#include "platform/error.h"

namespace lumetra::pdf {

// MD5 of RFC 1321, incremental.
class Md5 {
  public:
    Md5();
    void Update(std::span<const std::uint8_t> data);
    void Update(std::string_view data);
    // The digest; the object must not be updated afterwards.
    std::array<std::uint8_t, 16> Final();
    static std::array<std::uint8_t, 16> Digest(std::span<const std::uint8_t> data);

  private:
    void Block(const std::uint8_t* p);
    std::uint32_t state_[4];
    std::uint64_t length_ = 0;  // bytes
    std::uint8_t buffer_[64];
    std::size_t buffered_ = 0;
};

// "RC4: Invalid key length".
class ERC4Error : public lumetra::Error {
  public:
    using Error::Error;
};

// The RC4 stream cipher; a key of 1 to 256 bytes, else ERC4Error.
class Rc4 {
  public:
    explicit Rc4(std::span<const std::uint8_t> key);
    // XORs the key stream into data (encrypts or decrypts in place).
    void Apply(std::span<std::uint8_t> data);

  private:
    std::uint8_t s_[256];
    std::uint8_t i_ = 0, j_ = 0;
};

// The P entry for a level and a set of permissions.
std::int32_t PermissionWord(TgtPDFEncryptionLevel level, TgtUserPermissions permissions);

// One document's keys, computed once from the file name (the engine's
// FileName immediately followed by its FileExtension), the settings and the
// document's date string.
class TgtPDFEncryption {
  public:
    TgtPDFEncryption(std::string_view fileName, const TgtPDFEncryptionSettings& settings,
                     std::string_view dateString);

    const TgtPDFEncryptionSettings& Settings() const { return settings_; }
    bool Enabled() const { return settings_.Enabled; }
    // 5 or 16.
    int KeyLength() const { return static_cast<int>(key_.size()); }
    const std::array<std::uint8_t, 16>& FileId() const { return fileId_; }
    const std::array<std::uint8_t, 32>& O() const { return o_; }
    const std::array<std::uint8_t, 32>& U() const { return u_; }
    std::int32_t P() const { return p_; }
    const std::vector<std::uint8_t>& DocumentKey() const { return key_; }

    // The RC4 key of one object: n + 5 bytes of MD5(key, number, generation),
    // at most 16.
    std::vector<std::uint8_t> ObjectKey(int objectNumber, int generation = 0) const;
    // RC4 with the object's key, in place.
    void Encrypt(std::span<std::uint8_t> data, int objectNumber) const;
    // The body of the /Encrypt dictionary: "/V 1/R 2/P -4/Filter/Standard/O
    // <..>/U <..>" (revision 3: "/V 2/R 3/P ../Length 128/Filter...") CRLF.
    std::string DictionaryBody() const;

  private:
    TgtPDFEncryptionSettings settings_;
    std::array<std::uint8_t, 16> fileId_{};
    std::array<std::uint8_t, 32> o_{};
    std::array<std::uint8_t, 32> u_{};
    std::int32_t p_ = -4;
    std::vector<std::uint8_t> key_;
};

}  // namespace lumetra::pdf
