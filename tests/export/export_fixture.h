/*
 * Gives exporter tests two fixtures. CppMemo owns the options, the parser and the memo, so the
 * parser and memo built from those options live exactly as long as the fixture. RecordingExporter
 * turns an export walk into a vector of short strings, with colours as eight hex digits, so tests
 * compare call sequences instead of markup.
 */
#pragma once
// Memos coloured with the shipped C++ scheme, and an exporter that records
// the walk's calls.

#include <memory>
#include <string>
#include <vector>

#include "export/exporter.h"
#include "export/memo.h"
#include "syntax/parser.h"

namespace lumetra::exporting::testing {

inline std::string ShippedScheme(const char* name) {
    // Joins the data folder under LUMETRA_SOURCE_DIR with the scheme's file name.
    return std::string(LUMETRA_SOURCE_DIR) + "/data/" + name;
}

// Default global options, the shipped cpp.sch, and a memo following both.
struct CppMemo {
    // Declared first, so it is constructed before parser and memo, which are initialised from it
    // in declaration order.
    syntax::TMemoEnvOptions options;
    syntax::TSyntaxParser parser{options};
    TDCMemo memo{options};

    explicit CppMemo(std::string_view text = {}) {
        // The parser holds the C++ scheme before the memo is given it and before any text arrives.
        syntax::LoadSchemeFile(parser, ShippedScheme("cpp.sch"));
        memo.SetSyntaxParser(&parser);
        memo.SetText(text);
    }
};

// Writes every call as one short line, so tests compare call sequences.
class RecordingExporter : public TDCExporter {
  public:
    explicit RecordingExporter(bool raw = false) : TDCExporter(sink_), raw_(raw) {}

    std::vector<std::string> calls;

    // raw decides the answer the walk gets when it asks about raw text; by default it is false.
    bool UsesRawText() const override { return raw_; }
    void BeginExport(const std::string& title) override { calls.push_back("BeginExport " + title); }
    void SetPageColor(platform::TColor c) override { calls.push_back("Page " + Hex(c)); }
    void BeginFontName(const std::string& n, int) override { calls.push_back("<name " + n); }
    void EndFontName() override { calls.push_back(">name"); }
    void BeginFontSize(int s) override { calls.push_back("<size " + std::to_string(s)); }
    void EndFontSize() override { calls.push_back(">size"); }
    void BeginBold() override { calls.push_back("<b"); }
    void EndBold() override { calls.push_back(">b"); }
    void BeginItalic() override { calls.push_back("<i"); }
    void EndItalic() override { calls.push_back(">i"); }
    void BeginUnderline() override { calls.push_back("<u"); }
    void EndUnderline() override { calls.push_back(">u"); }
    void BeginStrikeOut() override { calls.push_back("<s"); }
    void EndStrikeOut() override { calls.push_back(">s"); }
    void BeginTextColor(platform::TColor c) override { calls.push_back("<colour " + Hex(c)); }
    void EndTextColor() override { calls.push_back(">colour"); }
    void BeginBackColor(platform::TColor c) override { calls.push_back("<back " + Hex(c)); }
    void EndBackColor() override { calls.push_back(">back"); }
    // Returns the text unchanged, so recorded text calls show the memo's characters without
    // escaping.
    std::string EscapeText(std::string_view t) const override { return std::string(t); }
    void WriteText(std::string_view t) override { calls.push_back("'" + std::string(t) + "'"); }
    void NewLine() override { calls.push_back("NewLine"); }
    void EndBody() override { calls.push_back("EndBody"); }
    void EndExport() override { calls.push_back("EndExport"); }

  private:
    // Eight hex digits, most significant first: 0x00FF0000 becomes "00FF0000".
    static std::string Hex(platform::TColor c) {
        static const char* digits = "0123456789ABCDEF";
        std::string s;
        for (int shift = 28; shift >= 0; shift -= 4) s += digits[(c >> shift) & 15];
        return s;
    }
    StringOutputStream sink_;
    bool raw_;
};

}  // namespace lumetra::exporting::testing
