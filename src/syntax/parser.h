#pragma once
// TSyntaxParser: colours one line at a time with a scheme.
//
// The caller keeps, per line, the attribute string (one byte per character)
// and the 32-bit state at the line's end; the first line starts with state 0.
// ParseLine writes every attribute byte of a non-empty line and returns the
// state for the next line. GetFont/GetBackColor turn attribute numbers into
// the resolved look. The parser owns its scheme and its default attribute;
// clients (editors) are borrowed and told when the colouring changed.
//
// Load a scheme with LoadSchemeFile, which runs the sequence BeginUpdate,
// LoadFromFile, UseGlobalOptions := true, Reset, EndUpdate.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/global_options.h"
#include "syntax/scheme.h"

namespace lumetra::syntax {

// An editor showing this parser's colours.
class IParserClient {
  public:
    virtual void ParserChanged() = 0;  // colour every line again from state 0

  protected:
    virtual ~IParserClient() = default;
};

// Tokenizer states (bits 8-15 of the line state).
enum TokenizerState : int {
    kStateNormal = 0,
    kStateMultiLineComment = 1,
    kStateSingleLineString = 2,
    kStateMultiLineString = 3,
    kStateLineDirective = 4,
};

// Token kinds (TokenID of OnGetToken).
enum TokenKind : int {
    kTokenText = 0,
    kTokenSingleLineComment = 1,
    kTokenMultiLineComment = 2,
    kTokenDirective = 3,
    kTokenFullLineComment = 4,
    kTokenSingleLineString = 5,
    kTokenMultiLineString = 6,
    kTokenInteger = 7,
    kTokenFloat = 8,
    kTokenHex = 9,
    kTokenIdentifier = 10,
    kTokenKeyword = 11,
    kTokenSymbol = 12,
};

using TGetTokenEvent = std::function<void(int tokenId, const std::string& tokenStr)>;

class TSyntaxParser : private IGlobalOptionsListener {
  public:
    // `options` are the global options used with UseGlobalOptions; they must
    // outlive the parser.
    explicit TSyntaxParser(TMemoEnvOptions& options = GlobalMemoOptions());
    ~TSyntaxParser();
    TSyntaxParser(const TSyntaxParser&) = delete;
    TSyntaxParser& operator=(const TSyntaxParser&) = delete;

    TSyntaxScheme& SyntaxScheme() { return scheme_; }
    const TSyntaxScheme& SyntaxScheme() const { return scheme_; }
    // Clear the own scheme, Assign `scheme` into it, Reset.
    void SetSyntaxScheme(const TSyntaxScheme& scheme);

    const TAttrItem& DefaultAttr() const { return defaultAttr_; }
    // Copies font and background (UseDefFont/UseDefBack stay true), resolves.
    void SetDefaultAttr(const TAttrItem& attr);
    void SetDefaultFont(const platform::FontDesc& font);
    void SetDefaultBackColor(platform::TColor color);

    bool UseGlobalOptions() const { return scheme_.useGlobalOptions_; }
    void SetUseGlobalOptions(bool value);
    const TMemoEnvOptions& GlobalOptions() const { return options_; }

    TGetTokenEvent OnGetToken;

    // ---- the editor's interface --------------------------------------------
    static std::string InitAttributes(std::string_view line) {
        return std::string(line.size(), '\0');
    }
    void SetLinePos(int) {}
    // `attrs` must be as long as `line`; returns the state for the next line.
    std::uint32_t ParseLine(std::string_view line, std::uint32_t stateIn, std::string& attrs);
    // The same on raw storage: `attrs` holds line.size() bytes.
    std::uint32_t ParseLine(std::string_view line, std::uint32_t stateIn, std::uint8_t* attrs);
    const platform::FontDesc& GetFont(int attr) const { return scheme_.GetFont(attr); }
    bool GetBackColor(int attr, platform::TColor& color) const {
        color = scheme_.GetBackColor(attr);
        return true;
    }

    // ---- the component's operations ----------------------------------------
    void Reset();
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    void UpdateAttributes();
    bool Updating() const { return updateCount_ > 0; }

    void AttachClient(IParserClient* client);
    void DetachClient(IParserClient* client);

  private:
    void GlobalOptionsChanged() override;

    struct Tokenizer;

    TMemoEnvOptions& options_;
    TSyntaxScheme scheme_;
    TAttrItem defaultAttr_;
    int updateCount_ = 0;
    std::vector<IParserClient*> clients_;
    std::string keywordScratch_;
};

// Loads a scheme file into `parser` with the start-up sequence. Errors of
// LoadFromFile propagate; the parser then keeps its previous scheme (and its
// update counter balanced).
void LoadSchemeFile(TSyntaxParser& parser, const std::string& path);

// Splits the fields of a line state word.
struct LineState {
    int Stack = 0;
    bool PartOfBlock = false;
    bool CaseSensitive = false;
    int DelimiterIndex = 0;
    int StateIndex = 0;
    int ItemIndex = 0;

    static LineState Decode(std::uint32_t state);
    std::uint32_t Encode() const;
};

}  // namespace lumetra::syntax
