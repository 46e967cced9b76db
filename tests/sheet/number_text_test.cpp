// Recognising numbers, currency and times in cell text, with US separators
// and with a comma-decimal locale, and the number text writers convert.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/codepage.h"
#include "sheet/spreadsheet_engine.h"

namespace lumetra::sheet {
namespace {

TgtNumberLocale UsLocale() {
    // Default construction is the US locale that the other tests rely on.
    return {};  // "." decimal, "," thousands, "/" date, ":" time, "$"
}

// A comma-decimal locale: "," marks decimals, "." groups thousands and separates dates, and the
// euro sign is the currency.
TgtNumberLocale CommaLocale() {
    TgtNumberLocale l;
    l.DecimalSeparator = u',';
    l.ThousandSeparator = u'.';
    l.DateSeparator = u'.';
    l.TimeSeparator = u':';
    l.CurrencyString = u"\u20ac";
    return l;
}

// Sets the locale and the auto-format preference in the constructor, so each test gets a
// classifier configured in one line.
class Classifier : public TgtCustomSpreadSheetEngine {
  public:
    explicit Classifier(const TgtNumberLocale& locale, bool autoFormat = true) {
        NumberLocale = locale;
        SpreadSheetPreferences().AutoFormatCells = autoFormat;
    }
};

struct KindCase {
    const char16_t* text;
    int kind;
};

void ExpectKinds(const Classifier& c, std::initializer_list<KindCase> cases) {
    for (const KindCase& k : cases) {
        // A failing case prints its text as UTF-8 so the failure message shows which text went
        // wrong.
        EXPECT_EQ(c.ClassifyCellText(k.text), k.kind) << platform::Utf16ToUtf8(k.text);
    }
}

// The listed cases fix the rules: groups after the first hold three digits, an exponent needs
// digits, hours stop at 23 and minutes at 59, AM/PM needs an hour of 12 or less, and dates stay
// text.
TEST(ClassifyCellText, UsSeparators) {
    const Classifier c(UsLocale());
    ExpectKinds(c, {
                       {u"42", ckInteger},
                       {u"-42", ckInteger},
                       {u" +7 ", ckInteger},
                       {u"1,234", ckInteger},
                       {u"1,234,567", ckInteger},
                       {u"1,234.50", ckReal},
                       {u"3.14", ckReal},
                       {u".5", ckReal},
                       {u"1e10", ckReal},
                       {u"2.5E-3", ckReal},
                       {u"(1,234.50)", ckReal},  // accounting negative
                       {u"$12.50", ckCurrency},
                       {u"$1,000", ckCurrency},
                       {u"12:30", ckTime},
                       {u"23:59:59", ckTime},
                       {u"9:05 PM", ckTime},
                       {u"9:05am", ckTime},
                       // not numbers
                       {u"1,23", ckText},     // a group of two digits
                       {u"1.5,000", ckText},  // grouping after the decimal
                       {u"1e", ckText},
                       {u"12-", ckText},
                       {u"abc", ckText},
                       {u"", ckText},
                       {u"x = 1;", ckText},
                       {u"0x1F", ckText},
                       {u"24:00", ckText},
                       {u"12:60", ckText},
                       {u"13:00 PM", ckText},
                       {u"1:2:3:4", ckText},
                       {u"$", ckText},
                       {u"$abc", ckText},
                       {u"1/2/2024", ckText},
                   });
}

// The same texts read differently under the comma locale: "1.234" is a grouped integer and "3.14"
// is text, because its group after "." has only two digits.
TEST(ClassifyCellText, CommaDecimalLocale) {
    const Classifier c(CommaLocale());
    ExpectKinds(c, {
                       {u"42", ckInteger},
                       {u"1.234", ckInteger},  // a thousand separator
                       {u"1.234,5", ckReal},
                       {u"3,14", ckReal},
                       {u"3.14", ckText},  // "." groups thousands here
                       {u"\u20ac12,50", ckCurrency},
                       {u"12:30", ckTime},
                       {u"1.2.2024", ckText},  // a date
                   });
    // "(1.234)" keeps its parentheses and so is not a number either.
    EXPECT_EQ(c.ClassifyCellText(u"(1.234)"), ckText);
}

// With AutoFormatCells off, ClassifyCellText returns ckText even for texts that would otherwise be
// numbers, currency or times.
TEST(ClassifyCellText, EveryTextIsTextWithoutAutoFormat) {
    const Classifier c(UsLocale(), false);
    ExpectKinds(c, {{u"42", ckText}, {u"3.14", ckText}, {u"$5", ckText}, {u"12:30", ckText}});
}

// NormaliseNumberText trims spaces and drops grouping and currency, turns parentheses into a
// leading minus and adds "+" to an unsigned exponent; NumberValue gives the double and throws
// EConvertError on text that is not a number.
TEST(NormaliseNumberText, KeepsSignDigitsDecimalAndExponent) {
    const Classifier us(UsLocale());
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    for (const Case& c : {
             Case{u"  42  ", u"42"},
             Case{u"+7", u"+7"},
             Case{u"-1,234.50", u"-1234.50"},
             Case{u"$12.50", u"12.50"},
             Case{u"1e10", u"1e+10"},
             Case{u"2.5E-3", u"2.5E-3"},
             Case{u"(1,234.50)", u"-1234.50"},
         }) {
        EXPECT_EQ(us.NormaliseNumberText(c.in), c.out) << platform::Utf16ToUtf8(c.in);
    }
    const Classifier comma(CommaLocale());
    // Under the comma locale the normalised text keeps "," as its decimal mark, yet NumberValue
    // still reads it as 1234.5.
    EXPECT_EQ(comma.NormaliseNumberText(u"1.234,5"), u"1234,5");
    EXPECT_DOUBLE_EQ(comma.NumberValue(u"1.234,5"), 1234.5);
    EXPECT_DOUBLE_EQ(us.NumberValue(u"(1,234.50)"), -1234.5);
    EXPECT_DOUBLE_EQ(us.NumberValue(u"1e3"), 1000);
    EXPECT_DOUBLE_EQ(us.NumberValue(u"+7"), 7);
    EXPECT_THROW(us.NumberValue(u"abc"), EConvertError);
    EXPECT_THROW(us.NumberValue(u"1e"), EConvertError);
}

TEST(NumberLocale, TheCLocaleGivesTheDefaults) {
    // The value is copied into `restore` because a later setenv may invalidate the pointer that
    // getenv returned.
    const char* saved = std::getenv("LC_ALL");
    const std::string restore = saved ? saved : "";
    ::setenv("LC_ALL", "C", 1);
    const TgtNumberLocale l = TgtNumberLocale::FromSystem();
    // LC_ALL is restored right after FromSystem, before any expectation runs, so later tests see
    // the original environment.
    if (saved) {
        ::setenv("LC_ALL", restore.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
    EXPECT_EQ(l.DecimalSeparator, u'.');
    EXPECT_EQ(l.ThousandSeparator, u',');  // the C locale names none
    EXPECT_EQ(l.DateSeparator, u'/');      // from %m/%d/%y
    EXPECT_EQ(l.TimeSeparator, u':');      // from %H:%M:%S
    EXPECT_EQ(l.CurrencyString, u"$");     // the C locale names none
}

}  // namespace
}  // namespace lumetra::sheet
