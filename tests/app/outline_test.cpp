/*
 * Checks which definitions FindOutline reports, and how they nest, by turning its entries into
 * text: each entry becomes its title, "@", its line and a line end, indented by its depth. A memo
 * holds the case's text and is coloured with the shipped C++ scheme. The expected outlines count
 * lines from 0, as "class C@1" for the second line shows.
 */
#include "app/export/outline.h"

#include <gtest/gtest.h>

#include "syntax/parser.h"

namespace lumetra::app {
namespace {

// "title@line" per entry, indented two blanks per level.
std::string Outline(const std::string& text) {
    syntax::TMemoEnvOptions options;
    syntax::TSyntaxParser parser(options);
    syntax::LoadSchemeFile(parser, std::string(LUMETRA_SOURCE_DIR) + "/data/cpp.sch");
    exporting::TDCMemo memo(options);
    memo.SetSyntaxParser(&parser);
    memo.SetText(text);
    const std::vector<OutlineEntry> entries = FindOutline(memo);
    std::string out;
    for (const OutlineEntry& e : entries) {
        int depth = 0;
        // Depth is found by following parent indices up until one is negative, which marks a top
        // entry. In the nesting case f() has class C as its parent, whose parent is the namespace,
        // whose parent is negative: depth 2, so four blanks.
        for (int p = e.parent; p >= 0; p = entries[static_cast<std::size_t>(p)].parent) ++depth;
        out += std::string(2 * static_cast<std::size_t>(depth), ' ') + e.title + "@" +
               std::to_string(e.line) + "\n";
    }
    EXPECT_EQ(parser.OnGetToken, nullptr);  // the parser is handed back as it was
    return out;
}

// Each case feeds in a small source whose outline must match exactly, with entries in source
// order. None of these yields an entry: a definition inside a function body, a declaration without
// a body, text in comments or strings, or the #else branch.
TEST(Outline, FindsDefinitionsByTheRule) {
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"nesting",
         "namespace a::b {\nclass C : public D<int, 2> {\n  public:\n  void f() {}\n};\n}\n",
         "namespace a::b@0\n  class C@1\n    f()@3\n"},
        {"inline and anonymous namespaces",
         "inline namespace v1 {\nnamespace {\nint g() { return 0; }\n}\n}\n",
         "namespace v1@0\n  g()@2\n"},
        {"a visibility macro after the name",
         "namespace std _GLIBCXX_VISIBILITY(default)\n{\nint h() { return 0; }\n}\n",
         "namespace std@0\n  h()@2\n"},
        {"declarations have no entry", "int f(int);\nclass Fwd;\nstruct S { int f(); };\n",
         "struct S@2\n"},
        {"qualified, operators, destructors",
         "int A::B::run(int x) const noexcept {\n  return x;\n}\n"
         "bool operator==(const A&, const A&) { return true; }\n"
         "A::~A() {}\n",
         "A::B::run()@0\noperator==()@3\nA::~A()@4\n"},
        {"templates and class keys",
         "template <class T, typename U>\nstruct Pair final {\n};\n"
         "enum class Colour : int { Red };\nunion U { int i; };\n",
         "struct Pair@1\nenum Colour@3\nunion U@4\n"},
        {"bodies and initialisers are skipped",
         "int f() {\n  struct Local { int g() { return 1; } };\n  return 0;\n}\n"
         "int table[] = { 1, 2 };\nauto lambda = [](int x) { return x; };\nint after() { return 2; "
         "}\n",
         "f()@0\nafter()@6\n"},
        {"constructor initialisers",
         "Foo::Foo(int a) : x_(a), y_{a} {\n  int z = 0;\n}\nvoid next() {}\n",
         "Foo::Foo()@0\nnext()@3\n"},
        {"comments and strings are not code",
         "// int commented() {\n/* class Nope { */\nconst char* s = \"void f() {\";\nint real() "
         "{}\n",
         "real()@3\n"},
        {"the first branch of a conditional",
         "#if A\nint one() {\n#else\nint two() {\n#endif /* A */\n  return 0;\n}\n"
         "extern \"C\" {\nint c_api(void) { return 1; }\n}\n",
         "one()@1\nc_api()@8\n"},
        {"K&R C and attributes",
         "static int helper(void)\n{\n  return 1;\n}\n"
         "int noinline(int) __attribute__((noinline)) {\n  return 0;\n}\n",
         "helper()@0\nnoinline()@4\n"},
    };
    for (const auto& c : cases) {
        // The case's name is printed with a mismatch so that the failing case can be told apart.
        EXPECT_EQ(Outline(c.text), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace lumetra::app
