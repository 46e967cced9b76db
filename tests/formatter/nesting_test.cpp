// The nesting limit of the formatter and the stack it formats on.

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "formatter/formatter.h"

namespace lumetra::formatter {
namespace {

// DeepestNesting reports the deepest bracket depth and the 1-based line where it is first reached.
// It counts (, [ and { alike and skips comments, string and character literals, raw strings and
// digit separators.
TEST(DeepestNesting, CountsTheBracketsOfCodeOnly) {
    struct Case {
        std::string code;
        long depth;
        long line;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"int x;", 0, 0},
        {"f(a[1]{});", 2, 1},
        {"\n\n{\n{", 2, 4},
        {")))}}](", 1, 1},  // closers without openers count as nothing
        {"// (((\n(", 1, 2},
        {"// a \\\n (((\n(", 1, 3},  // a backslash continues the comment
        {"/* (((\n ((( */ (", 1, 2},
        {"s = \"(((\\\"(((\"; (", 1, 1},
        {"c = '(', d = '\\'', e = '{'; [", 1, 1},
        {"n = 1'000'000; (", 1, 1},  // digit separators are no quotes
        {"x = 0x1p-3; (", 1, 1},
        {"s = u8'(' + L\"((\"; (", 1, 1},
        {"s = R\"x(((( )\" ))x\"; (", 1, 1},
        {"s = u8R\"(\n((\n)\"; (", 1, 3},
        {"s = \"unterminated ((\n(", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Nesting n = DeepestNesting(c.code);
        EXPECT_EQ(n.depth, c.depth);
        EXPECT_EQ(n.line, c.line);
    }
}

// Builds a function whose body is depth opening braces followed by as many closing ones, so its
// nesting is exactly depth.
std::string Braces(long depth) {
    return "void f() " + std::string(static_cast<size_t>(depth), '{') +
           std::string(static_cast<size_t>(depth), '}') + "\n";
}

TEST(CodeFormatter, RefusesBracketsNestedDeeperThanItsLimit) {
    std::vector<std::string> messages;
    const CodeFormatter formatter({}, messages);
    // At exactly the limit the code is formatted, and so changed.
    EXPECT_NE(formatter.Format(Braces(kMaxNesting), "deep.cpp"), Braces(kMaxNesting));
    try {
        formatter.Format("\n" + Braces(kMaxNesting + 1), "deep.cpp");
        ADD_FAILURE() << "formatted";
    } catch (const EFormatError& e) {
        EXPECT_STREQ(e.what(),
                     "its brackets are nested 1001 levels deep at line 2; the formatter takes "
                     "at most 1000");
    }
    // Inputs far deeper than the limit are refused too, whether nested with braces or with
    // parentheses.
    for (const std::string& hostile :
         {std::string(45000, '{') + std::string(45000, '}'),
          "x = " + std::string(100000, '(') + "1" + std::string(100000, ')') + ";"}) {
        EXPECT_THROW(formatter.Format(hostile, "deep.cpp"), EFormatError);
    }
}

// Carries the formatter and the code into the thread and the result back out. It lives on the
// caller's stack until pthread_join returns.
struct SmallStackCall {
    const CodeFormatter* formatter;
    std::string code;
    std::string out;
};

// At the deepest nesting it is given, clang-format needs more stack than a
// small thread has (these lambdas overflow 256 KiB with AddressSanitizer);
// the formatter brings its own.
TEST(CodeFormatter, FormatsTheDeepestNestingOnACallerWithALittleStack) {
    std::vector<std::string> messages;
    CodeFormatter formatter({}, messages);
    formatter.SetThreads(1);
    std::string code = "void g() { ";
    // g's body is one level and each f([] { adds two more. So (kMaxNesting - 2) / 2 lambdas, with
    // the call x() inside them, come to the limit itself, which the assertion below checks.
    const int lambdas = (kMaxNesting - 2) / 2;
    for (int i = 0; i < lambdas; ++i) code += "f([] { ";
    code += "x();";
    for (int i = 0; i < lambdas; ++i) code += " });";
    code += " }\n";
    ASSERT_LE(DeepestNesting(code).depth, kMaxNesting);

    SmallStackCall call{&formatter, code, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // size_t{256} << 10 is 256 KiB, set as this thread's stack size.
    pthread_attr_setstacksize(&attributes, size_t{256} << 10);
    pthread_t thread{};
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* p) -> void* {
                      auto* c = static_cast<SmallStackCall*>(p);
                      c->out = c->formatter->Format(c->code, "lambdas.cpp");
                      return nullptr;
                  },
                  &call),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    // A lambda found at a twenty-space indent shows that the nested code came back formatted.
    EXPECT_NE(call.out.find("\n                    f([] {\n"), std::string::npos);
}

}  // namespace
}  // namespace lumetra::formatter
