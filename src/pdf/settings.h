#pragma once
// The settings of the PDF writer that front ends choose: compression,
// embedding of TrueType fonts, and encryption with its permissions.

#include <cstdint>
#include <string>

#include "engine/types.h"

namespace lumetra::pdf {

// How hard streams are deflated.
enum class TgtCompressionLevel : std::uint8_t { clFastest, clNormal, clMaxCompress };

struct TgtCompression {
    bool Enabled = true;
    TgtCompressionLevel Level = TgtCompressionLevel::clMaxCompress;
};

// Whether TrueType fonts in the simple (WinAnsi) form go into the file:
// not at all, whole, or as a subset of the glyphs used. A composite font is
// always embedded as a subset.
enum class TgtTTFontEmbedding : std::uint8_t { etfNone, etfFull, etfSubset };

enum class TgtPDFEncryptionLevel : std::uint8_t { el40bit, el128bit };

enum class TgtUserPermissionsType : std::uint8_t {
    AllowCopy,
    AllowModify,
    AllowPrint,
    AllowAnnotation,
    AllowFormFill,
    AllowAccessibility,
    AllowDocAssembly,
    AllowHighResPrint,
};
using TgtUserPermissions = engine::EnumSet<TgtUserPermissionsType>;

inline constexpr TgtUserPermissions kAllPermissions{
    TgtUserPermissionsType::AllowCopy,        TgtUserPermissionsType::AllowModify,
    TgtUserPermissionsType::AllowPrint,       TgtUserPermissionsType::AllowAnnotation,
    TgtUserPermissionsType::AllowFormFill,    TgtUserPermissionsType::AllowAccessibility,
    TgtUserPermissionsType::AllowDocAssembly, TgtUserPermissionsType::AllowHighResPrint};

// The settings the engine publishes. Passwords are bytes as given.
struct TgtPDFEncryptionSettings {
    bool Enabled = false;
    TgtPDFEncryptionLevel Level = TgtPDFEncryptionLevel::el128bit;
    std::string OwnerPassword;
    std::string UserPassword;
    TgtUserPermissions UserPermissions = kAllPermissions;
};

}  // namespace lumetra::pdf
