/*
 * Answers the font system's fontconfig queries against one FcConfig, which Fontconfig loads in its
 * constructor and destroys in its destructor. SortPattern builds a request from a family, a
 * LOGFONT weight and an italic flag. SortedFonts hands that request to FcFontSort.
 * SortedCandidates and LinkCandidates then filter the ordered set into plain structs. Both read
 * each face's file, index and families; SortedCandidates adds format, weight and slant, and
 * LinkCandidates adds character coverage. ScalableFamilies lists faces instead of sorting them.
 * Every fontconfig object made here is held by a unique_ptr with the matching destroy call, so
 * each early return frees what was built.
 */
#include "platform/gdi/detail/fontconfig.h"

#include <fontconfig/fontconfig.h>

#include <memory>

#include "platform/gdi/font_system.h"

namespace lumetra::gdi::detail {

namespace {

// Deleters that let unique_ptr release each fontconfig object with its own destroy function.
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;
using ObjectSetPtr = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;

// Fontconfig takes UTF-8 as unsigned FcChar8. The pointer stays valid only while s lives
// unchanged.
const FcChar8* Bytes(const std::string& s) {
    return reinterpret_cast<const FcChar8*>(s.c_str());
}
// A null string from fontconfig becomes empty, since constructing std::string from a null pointer
// is not allowed.
std::string Text(const FcChar8* s) {
    return s ? reinterpret_cast<const char*>(s) : "";
}

// Reads FC_FAMILY values by index until the first non-match. A face with no family yields an empty
// list.
std::vector<std::string> Families(FcPattern* p) {
    std::vector<std::string> families;
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        families.push_back(Text(family));
    return families;
}

// The pattern of a family at a LOGFONT weight and slant, with the
// configuration's substitutions and defaults applied, as FcFontSort takes it.
PatternPtr SortPattern(FcConfig* config, const std::string& family, int weight, bool italic) {
    // A failed create is returned as null, and SortedFonts checks for it.
    PatternPtr pattern(FcPatternCreate());
    if (!pattern) return pattern;
    FcPatternAddString(pattern.get(), FC_FAMILY, Bytes(family));
    // LOGFONT weight 0 (don't care) and negative weights mean 400. The OpenType scale is then
    // mapped to fontconfig's, so 700 gives FC_WEIGHT_BOLD.
    FcPatternAddDouble(pattern.get(), FC_WEIGHT,
                       FcWeightFromOpenTypeDouble(weight <= 0 ? 400.0 : weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // Configuration substitutions run before the defaults, which only fill fields still unset.
    // This order is what FcFontSort expects of a pattern.
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    return pattern;
}

}  // namespace

// Adds a reference of its own to the charset, so the set outlives the font set it came from; the
// deleter drops that reference when the last copy goes. A null set makes Has return false for
// every character.
Coverage::Coverage(_FcCharSet* set)
    : set_(set ? FcCharSetCopy(set) : nullptr, [](FcCharSet* s) {
          if (s) FcCharSetDestroy(s);
      }) {}

bool Coverage::Has(char32_t c) const {
    return set_ && FcCharSetHasChar(set_.get(), static_cast<FcChar32>(c));
}

// Holds the FcConfig that every query runs against. It is owned through config_ and destroyed in
// ~Fontconfig.
struct Fontconfig::Config {
    FcConfig* config = nullptr;
};

namespace {

// Every installed font in fontconfig's order of preference for the family,
// weight and slant; null when fontconfig has none.
FontSetPtr SortedFonts(FcConfig* config, const std::string& family, int weight, bool italic) {
    PatternPtr pattern = SortPattern(config, family, weight, italic);
    if (!pattern) return nullptr;
    FcResult result = FcResultNoMatch;
    // With trim FcFalse every matching font is kept, not only those adding coverage, and the
    // charset union is not requested. The result code is not read: a null set is the only failure
    // signal.
    return FontSetPtr(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
}

}  // namespace

Fontconfig::Fontconfig() : config_(std::make_unique<Config>()) {
    // Throws on failure, so a constructed Fontconfig always holds a configuration for the
    // destructor to free.
    config_->config = FcInitLoadConfigAndFonts();
    if (!config_->config) throw FontError("Cannot load the fontconfig configuration");
}

Fontconfig::~Fontconfig() {
    FcConfigDestroy(config_->config);
}

std::vector<FcCandidate> Fontconfig::SortedCandidates(const std::string& family, int weight,
                                                      bool italic) {
    std::vector<FcCandidate> candidates;
    const FontSetPtr set = SortedFonts(config_->config, family, weight, italic);
    if (!set) return candidates;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcBool scalable = FcFalse;
        FcChar8* file = nullptr;
        // Faces that are not scalable or lack a file are skipped. The others keep fontconfig's
        // order in the result.
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable ||
            FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcCandidate c;
        c.file = Text(file);
        // A face without FC_INDEX keeps the default index 0.
        FcPatternGetInteger(font, FC_INDEX, 0, &c.index);
        c.families = Families(font);
        FcChar8* format = nullptr;
        if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch)
            c.format = Text(format);
        // Weight may be stored as a double or as an integer. If neither is present it stays
        // regular, so the face counts as not bold.
        double fcWeight = FC_WEIGHT_REGULAR;
        if (FcPatternGetDouble(font, FC_WEIGHT, 0, &fcWeight) != FcResultMatch) {
            int w = FC_WEIGHT_REGULAR;
            if (FcPatternGetInteger(font, FC_WEIGHT, 0, &w) == FcResultMatch) fcWeight = w;
        }
        c.bold = fcWeight >= FC_WEIGHT_DEMIBOLD;
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        c.italic = slant != FC_SLANT_ROMAN;
        candidates.push_back(std::move(c));
    }
    return candidates;
}

std::vector<LinkCandidate> Fontconfig::LinkCandidates(const std::string& family, int weight,
                                                      bool italic) {
    std::vector<LinkCandidate> candidates;
    const FontSetPtr set = SortedFonts(config_->config, family, weight, italic);
    if (!set) return candidates;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcBool scalable = FcFalse, outline = FcFalse, color = FcFalse;
        FcChar8* file = nullptr;
        FcChar8* format = nullptr;
        FcCharSet* charset = nullptr;
        // Beyond being scalable, a face needs outlines, a file, a format of exactly "TrueType" and
        // a charset. Failing any one of these tests skips it.
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable ||
            FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline ||
            FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
            Text(format) != "TrueType" ||
            FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
            continue;
        // A colour face (bitmap emoji) has no outlines to embed.
        if (FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color) continue;
        LinkCandidate c;
        c.file = Text(file);
        FcPatternGetInteger(font, FC_INDEX, 0, &c.index);
        c.families = Families(font);
        // Coverage takes its own reference, so the charset survives the font set being destroyed
        // when this function returns.
        c.coverage = Coverage(charset);
        candidates.push_back(std::move(c));
    }
    return candidates;
}

std::vector<std::string> Fontconfig::ScalableFamilies() {
    std::vector<std::string> families;
    PatternPtr pattern(FcPatternCreate());
    // Only FC_FAMILY is requested. Names are appended as FcFontList reports them, with no merging
    // of duplicates across faces.
    ObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!pattern || !objects) return families;
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FontSetPtr set(FcFontList(config_->config, pattern.get(), objects.get()));
    if (!set) return families;
    for (int i = 0; i < set->nfont; ++i)
        for (std::string& f : Families(set->fonts[i])) families.push_back(std::move(f));
    return families;
}

}  // namespace lumetra::gdi::detail
