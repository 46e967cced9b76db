#pragma once
// The outline of a C or C++ source: the namespaces, classes (struct, union,
// enum) and functions it defines, found from the parser's tokens (comments,
// strings, numbers and preprocessor lines are passed over). The rule is
// documented in docs/outline.md: a definition is what stands before an
// opening brace at file, namespace or class level; a function body and any
// other braced block (initialisers, lambdas) is skipped whole, so nothing
// inside a function is listed.

#include <string>
#include <vector>

#include "export/memo.h"

namespace lumetra::app {

struct OutlineEntry {
    enum class Kind { Namespace, Class, Function };
    Kind kind = Kind::Function;
    std::string title;  // "namespace a::b", "class Foo", "struct S", "Foo::bar()"
    int line = 0;       // 0-based line of the name
    int parent = -1;    // index of the enclosing namespace's or class's entry
};

// The outline of `memo`'s text, in the order of the text; empty without a
// parser.
std::vector<OutlineEntry> FindOutline(exporting::TDCMemo& memo);

}  // namespace lumetra::app
