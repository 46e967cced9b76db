/*
 * Defines the hash, stream-cipher and PDF encryption types. In the bodies shown, Update, Block and
 * Apply leave their input untouched, Final, Digest and ObjectKey return value-initialised results,
 * and DictionaryBody returns an empty string. PermissionWord yields -4 whatever its arguments, and
 * the encryption object stores only its settings.
 */
#include "pdf/crypt.h"

// Placeholder until the security handler lands.

namespace lumetra::pdf {

Md5::Md5() : state_{}, buffer_{} {}
void Md5::Update(std::span<const std::uint8_t>) {}
void Md5::Update(std::string_view) {}
std::array<std::uint8_t, 16> Md5::Final() {
    return {};
}
std::array<std::uint8_t, 16> Md5::Digest(std::span<const std::uint8_t>) {
    return {};
}
void Md5::Block(const std::uint8_t*) {}

Rc4::Rc4(std::span<const std::uint8_t>) : s_{} {}
void Rc4::Apply(std::span<std::uint8_t>) {}

std::int32_t PermissionWord(TgtPDFEncryptionLevel, TgtUserPermissions) {
    return -4;
}

TgtPDFEncryption::TgtPDFEncryption(std::string_view, const TgtPDFEncryptionSettings& settings,
                                   std::string_view)
    : settings_(settings) {}
std::vector<std::uint8_t> TgtPDFEncryption::ObjectKey(int, int) const {
    return {};
}
void TgtPDFEncryption::Encrypt(std::span<std::uint8_t>, int) const {}
std::string TgtPDFEncryption::DictionaryBody() const {
    return {};
}

}  // namespace lumetra::pdf
