// Recognising numbers, currency amounts and times in cell text, with the
// separators of a locale, and the plain number text a writer converts.

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/codepage.h"
#include "sheet/spreadsheet_engine.h"

namespace lumetra::sheet {

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsBlank(char16_t c) {
    return c <= u' ';
}

std::u16string_view TrimBlanks(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool EndsWithSignOrExponent(std::u16string_view s) {
    if (s.empty()) return false;
    const char16_t c = s.back();
    return c == u'+' || c == u'-' || c == u'e' || c == u'E';
}

// A floating-point number as the locale writes one: blanks around it, an
// optional sign, digits with at most one decimal separator (at least one
// digit in all), then an optional exponent "e" or "E" with an optional sign
// and digits. No thousand separators.
bool IsFloatText(std::u16string_view s, char16_t decimal) {
    s = TrimBlanks(s);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == decimal) {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == s.size();
}

// hh:mm or hh:mm:ss with the time separator, optionally followed by AM or PM
// (any letter case, a blank before it allowed); blanks around it.
bool IsTimeText(std::u16string_view s, char16_t separator) {
    s = TrimBlanks(s);
    bool twelveHour = false;
    if (s.size() >= 2) {
        const std::u16string_view tail = s.substr(s.size() - 2);
        const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; };
        const char16_t a = static_cast<char16_t>(upper(tail[0]));
        if ((a == u'A' || a == u'P') && upper(tail[1]) == u'M') {
            twelveHour = true;
            s = TrimBlanks(s.substr(0, s.size() - 2));
        }
    }
    int parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    while (count < 3) {
        const std::size_t start = i;
        int value = 0;
        while (i < s.size() && IsDigit(s[i]) && i - start < 2) value = value * 10 + (s[i++] - u'0');
        if (i == start) return false;
        parts[count++] = value;
        if (i == s.size()) break;
        if (s[i] != separator) return false;
        ++i;
    }
    if (i != s.size() || count < 2) return false;
    if (twelveHour ? (parts[0] < 1 || parts[0] > 12) : parts[0] > 23) return false;
    return parts[1] <= 59 && parts[2] <= 59;
}

// Step 1's grouping test: thousand separators only before the decimal
// separator, the last one followed by exactly three digits, and not a date
// written with the decimal separator.
bool PassesGroupingTest(std::u16string_view s, const TgtNumberLocale& locale) {
    const char16_t thousand = locale.ThousandSeparator;
    const std::size_t decimal = s.find(locale.DecimalSeparator);
    if (decimal != std::u16string_view::npos &&
        s.find(thousand, decimal + 1) != std::u16string_view::npos) {
        return false;
    }
    const std::size_t last = s.rfind(thousand);
    if (last != std::u16string_view::npos) {
        std::size_t i = last + 1;
        std::size_t digits = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
        if (digits != 3) return false;
    }
    if (locale.DateSeparator == locale.DecimalSeparator &&
        std::count(s.begin(), s.end(), locale.DateSeparator) >= 2) {
        return false;
    }
    return true;
}

char16_t SingleUnitOr(const char* utf8, char16_t fallback) {
    if (utf8 == nullptr) return fallback;
    const std::u16string s = platform::Utf8ToUtf16(utf8);
    return s.size() == 1 ? s[0] : fallback;
}

// The first separator between two conversions of a strftime format ("/" in
// "%m/%d/%y", "." in "%d.%m.%Y").
char16_t SeparatorOfFormat(const char* format, char16_t fallback) {
    if (format == nullptr) return fallback;
    const std::u16string s = platform::Utf8ToUtf16(format);
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == u'%') {
            ++i;
            if (s[i] == u'E' || s[i] == u'O') ++i;
            continue;
        }
        if (!IsBlank(s[i])) return s[i];
    }
    return fallback;
}

}  // namespace

TgtNumberLocale TgtNumberLocale::FromSystem() {
    TgtNumberLocale out;
    const locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return out;
    out.DecimalSeparator = SingleUnitOr(nl_langinfo_l(RADIXCHAR, loc), out.DecimalSeparator);
    // The C locale groups nothing and names no separator: keep the default.
    out.ThousandSeparator = SingleUnitOr(nl_langinfo_l(THOUSEP, loc), out.ThousandSeparator);
    out.DateSeparator = SeparatorOfFormat(nl_langinfo_l(D_FMT, loc), out.DateSeparator);
    out.TimeSeparator = SeparatorOfFormat(nl_langinfo_l(T_FMT, loc), out.TimeSeparator);
    // CRNCYSTR starts with "-" (before the amount), "+" (after it) or "."
    // (in place of the decimal separator).
    if (const char* currency = nl_langinfo_l(CRNCYSTR, loc); currency && currency[0] != '\0') {
        const std::u16string s = platform::Utf8ToUtf16(currency + 1);
        if (!s.empty()) out.CurrencyString = s;
    }
    freelocale(loc);
    return out;
}

int TgtCustomSpreadSheetEngine::ClassifyCellText(std::u16string_view text) const {
    if (!SpreadSheetPreferences().AutoFormatCells) return ckText;
    const TgtNumberLocale& locale = NumberLocale;
    std::u16string s(text);

    if (locale.ThousandSeparator != locale.DecimalSeparator && PassesGroupingTest(s, locale)) {
        std::erase(s, locale.ThousandSeparator);
        const std::u16string_view t = TrimBlanks(s);
        if (locale.ThousandSeparator != locale.DateSeparator &&
            locale.DecimalSeparator != locale.DateSeparator && t.size() >= 2 && t.front() == u'(' &&
            t.back() == u')') {
            s = u"-" + std::u16string(t.substr(1, t.size() - 2));
        }
    }

    if (IsFloatText(s, locale.DecimalSeparator)) {
        if (EndsWithSignOrExponent(s)) return ckText;
        if (s.find(locale.DecimalSeparator) != std::u16string::npos) return ckReal;
        if (s.find_first_of(u"eE") != std::u16string::npos) return ckReal;
        return ckInteger;
    }
    const std::u16string& currency = locale.CurrencyString;
    if (!currency.empty() && s.starts_with(currency) &&
        IsFloatText(std::u16string_view(s).substr(currency.size()), locale.DecimalSeparator)) {
        return ckCurrency;
    }
    if (IsTimeText(s, locale.TimeSeparator)) return ckTime;
    return ckText;
}

std::u16string TgtCustomSpreadSheetEngine::NormaliseNumberText(std::u16string_view text) const {
    std::u16string_view s = TrimBlanks(text);
    std::u16string out;
    // An amount in parentheses is negative (the accounting form that
    // ClassifyCellText accepts).
    if (s.size() >= 2 && s.front() == u'(' && s.back() == u')') {
        out.push_back(u'-');
        s = TrimBlanks(s.substr(1, s.size() - 2));
    } else if (!s.empty() && (s.front() == u'+' || s.front() == u'-')) {
        out.push_back(s.front());
        s.remove_prefix(1);
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (IsDigit(c) || c == NumberLocale.DecimalSeparator) {
            out.push_back(c);
        } else if (c == u'e' || c == u'E') {
            out.push_back(c);
            if (i + 1 >= s.size() || (s[i + 1] != u'+' && s[i + 1] != u'-')) out.push_back(u'+');
        } else if ((c == u'+' || c == u'-') && !out.empty() &&
                   (out.back() == u'e' || out.back() == u'E')) {
            out.push_back(c);
        }
    }
    return out;
}

double TgtCustomSpreadSheetEngine::NumberValue(std::u16string_view text) const {
    std::string ascii;
    for (const char16_t c : NormaliseNumberText(text)) {
        ascii.push_back(c == NumberLocale.DecimalSeparator ? '.' : static_cast<char>(c));
    }
    const char* begin = ascii.data();
    if (!ascii.empty() && ascii[0] == '+') ++begin;
    double value = 0;
    const auto [end, error] = std::from_chars(begin, ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size()) {
        throw EConvertError("'" + platform::Utf16ToUtf8(text) + "' is not a valid number");
    }
    return value;
}

}  // namespace lumetra::sheet
