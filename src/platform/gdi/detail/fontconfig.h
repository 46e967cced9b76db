#pragma once
// The fontconfig queries of the font system, on a configuration of its own
// (loaded on first use, freed with it) rather than the process-wide one.

#include <memory>
#include <string>
#include <vector>

struct _FcCharSet;  // fontconfig's FcCharSet

namespace lumetra::gdi::detail {

// The characters a face has glyphs for (its fontconfig charset). Shares the
// set; copies are cheap.
class Coverage {
  public:
    Coverage() = default;
    explicit Coverage(_FcCharSet* set);  // takes a reference of its own
    bool Has(char32_t c) const;

  private:
    std::shared_ptr<_FcCharSet> set_;
};

// A face that may draw characters another face lacks.
struct LinkCandidate {
    std::string file;
    int index = 0;
    std::vector<std::string> families;
    Coverage coverage;
};

struct FcCandidate {
    std::string file;
    int index = 0;
    std::vector<std::string> families;  // every family name of the face
    std::string format;                 // FC_FONTFORMAT: "TrueType", "CFF", ...
    bool bold = false;                  // weight at least semibold
    bool italic = false;                // italic or oblique
};

// Not thread-safe: the owner serialises the calls.
class Fontconfig {
  public:
    Fontconfig();
    ~Fontconfig();
    Fontconfig(const Fontconfig&) = delete;
    Fontconfig& operator=(const Fontconfig&) = delete;

    // The installed scalable faces in fontconfig's order of preference for a
    // family at a LOGFONT weight and slant (the configuration's substitutions
    // and default families applied).
    std::vector<FcCandidate> SortedCandidates(const std::string& family, int weight, bool italic);

    // The faces that may stand in for a family's missing characters, in
    // fontconfig's order of preference for that family, weight and slant:
    // scalable TrueType faces with glyf outlines only (no CFF, no colour
    // bitmaps), since a PDF embeds them.
    std::vector<LinkCandidate> LinkCandidates(const std::string& family, int weight, bool italic);

    // The family names of every installed scalable face, unsorted.
    std::vector<std::string> ScalableFamilies();

  private:
    struct Config;
    std::unique_ptr<Config> config_;
};

}  // namespace lumetra::gdi::detail
