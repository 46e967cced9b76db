/*
 * Reorders a UTF-16 string into left-to-right visual order in one pass over four classes: digit,
 * ASCII neutral, right-to-left letter and other. Reorderer gathers characters of one class in
 * run_; when the class changes, Dispose sends the finished run to the pending left-to-right text
 * ltr_, to the number buffer number_, or into the piece list at insertAt_. Right-to-left letters
 * are prepended, so each run comes out reversed. Finish empties the buffers and Run joins the
 * pieces.
 */
#include "engine/bidi.h"

#include <algorithm>
#include <vector>

namespace lumetra::engine {

bool IsRightToLeftLetter(char16_t c) {
    return (c >= 0x0590 && c <= 0x05FF) || (c >= 0x0600 && c <= 0x06FF) ||
           (c >= 0xFB1E && c <= 0xFB4F) || (c >= 0xFB50 && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF);
}

namespace {

// Neutral is every printable ASCII character other than digits and letters, space included;
// punctuation outside ASCII is Other.
enum class Class { None, Digit, Neutral, RightToLeft, Other };

Class ClassOf(char16_t c) {
    if (c >= u'0' && c <= u'9') return Class::Digit;
    if ((c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
        (c >= 123 && c <= 126)) {
        return Class::Neutral;
    }
    if (IsRightToLeftLetter(c)) return Class::RightToLeft;
    return Class::Other;
}

char16_t Mirror(char16_t c) {
    switch (c) {
        case u'(':
            return u')';
        case u')':
            return u'(';
        case u'<':
            return u'>';
        case u'>':
            return u'<';
        case u'[':
            return u']';
        case u']':
            return u'[';
        case u'{':
            return u'}';
        case u'}':
            return u'{';
        default:
            return c;
    }
}

// The pieces of the output and the buffers the routine works with.
class Reorderer {
  public:
    explicit Reorderer(const NumberPunctuation& locale) : locale_(locale) {}

    std::u16string Run(std::u16string text) {
        const std::size_t n = text.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Class k = ClassOf(text[i]);
            // Neutrals are mirrored only once a piece is in list_ and at least two characters
            // follow, and before anything stores them, so the buffers hold the mirrored form.
            if (k == Class::Neutral && !list_.empty() && i + 2 < n) text[i] = Mirror(text[i]);
            const char16_t c = text[i];
            if (k != previous_ && previous_ != Class::None) {
                if (Dispose(k, c, i + 1 < n ? text[i + 1] : u'\0')) {
                    // The character joined the number buffer as a digit.
                    previous_ = Class::Digit;
                    continue;
                }
            }
            Add(k, c);
            previous_ = k;
        }
        Finish();
        std::u16string out;
        for (const std::u16string& piece : list_) out += piece;
        return out;
    }

  private:
    // True while the text so far reads left to right: nothing placed yet, or left-to-right text
    // pending in ltr_.
    bool Open() const { return !ltr_.empty() || list_.empty(); }

    // All inserts use the same index, so later pieces land left of earlier ones: A then B gives B,
    // A, the right-to-left visual order.
    void Insert(std::u16string piece) {
        list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(insertAt_), std::move(piece));
    }

    // Pending left-to-right text plus the current run becomes one piece at the list's end.
    void FlushLeft() {
        ltr_ += run_;
        list_.push_back(std::move(ltr_));
        ltr_.clear();
    }

    void FlushNumber() {
        if (!number_.empty()) {
            number_ += run_;
            Insert(std::move(number_));
            number_.clear();
        } else {
            Insert(run_);
        }
    }

    bool IsNumberPunctuation(char16_t c, char16_t next) const {
        // "$" counts only before a digit: in "$5" it does, in "$ " it does not.
        return c == u'%' || c == locale_.thousandSeparator || c == locale_.decimalSeparator ||
               c == locale_.timeSeparator || (c == u'$' && next >= u'0' && next <= u'9');
    }

    // Disposes of the current run when the class changes to k. Returns true
    // when c itself was taken into the number buffer.
    bool Dispose(Class k, char16_t c, char16_t next) {
        switch (k) {
            case Class::Digit:
                // In left-to-right text the neutrals before digits join ltr_; in right-to-left
                // text they become their own piece unless number_ has started, which they then
                // join.
                if (previous_ == Class::Neutral) {
                    if (Open()) {
                        ltr_ += run_;
                    } else if (number_.empty()) {
                        Insert(run_);
                    } else {
                        number_ += run_;  // a currency sign, blanks, then digits
                    }
                } else if (previous_ == Class::RightToLeft) {
                    Insert(run_);
                } else {
                    ltr_ += run_;
                }
                break;
            case Class::Neutral:
                if (previous_ == Class::RightToLeft) {
                    Insert(run_);
                } else if (previous_ == Class::Other) {
                    ltr_ += run_;
                } else if (Open()) {  // after a digit
                    ltr_ += run_;
                } else if (!number_.empty()) {
                    number_ += run_;
                    Insert(std::move(number_));
                    number_.clear();
                } else if (IsNumberPunctuation(c, next)) {
                    number_ = run_ + c;
                    run_.clear();
                    return true;
                } else {
                    Insert(run_);
                }
                break;
            case Class::RightToLeft:
                // Leaving left-to-right text closes it as a piece and moves insertAt_ to the end,
                // so the right-to-left part builds after it.
                if (previous_ == Class::Digit) {
                    if (Open()) {
                        FlushLeft();
                        insertAt_ = list_.size();
                    } else {
                        FlushNumber();
                    }
                } else if (previous_ == Class::Neutral) {
                    if (Open()) {
                        FlushLeft();
                        insertAt_ = list_.size();
                    } else {
                        // Neutrals between right-to-left runs are reversed like the letters.
                        Insert(std::u16string(run_.rbegin(), run_.rend()));
                    }
                } else {
                    FlushLeft();
                    insertAt_ = list_.size();
                }
                break;
            case Class::Other:
                if (previous_ == Class::Digit) {
                    if (Open()) {
                        ltr_ += run_;
                    } else {
                        FlushNumber();
                    }
                } else if (previous_ == Class::Neutral) {
                    ltr_ += run_;
                } else {
                    Insert(run_);
                }
                break;
            case Class::None:
                break;
        }
        run_.clear();
        return false;
    }

    void Add(Class k, char16_t c) {
        if (k == Class::RightToLeft) {
            // Prepending reverses the run: letters A, B, C are held as C, B, A.
            run_.insert(run_.begin(), c);
        } else if (k == Class::Neutral && !Open() && locale_.currency.size() == 1 &&
                   c == locale_.currency[0]) {
            // Inside right-to-left text a currency sign belongs to the number
            // that follows; in left-to-right text it stays where it is.
            number_ += c;
        } else {
            run_ += c;
        }
    }

    void Finish() {
        if (!run_.empty()) {
            switch (previous_) {
                case Class::Digit:
                    if (Open()) {
                        FlushLeft();
                    } else {
                        FlushNumber();
                    }
                    break;
                case Class::Neutral:
                    if (Open()) {
                        FlushLeft();
                    } else {
                        // Trailing neutrals after right-to-left text go to the list's end, not to
                        // insertAt_.
                        list_.push_back(run_);
                    }
                    break;
                case Class::RightToLeft:
                    Insert(run_);
                    break;
                default:
                    FlushLeft();
                    break;
            }
            run_.clear();
        }
        // What the rules leave in the buffers still belongs to the text.
        if (!number_.empty()) {
            Insert(std::move(number_));
            number_.clear();
        }
        if (!ltr_.empty()) {
            list_.push_back(std::move(ltr_));
            ltr_.clear();
        }
    }

    const NumberPunctuation& locale_;
    std::vector<std::u16string> list_;
    // Where right-to-left pieces go; moved to the list's end whenever left-to-right text is closed
    // before a right-to-left run.
    std::size_t insertAt_ = 0;
    // Characters since the last class change, right-to-left letters reversed.
    std::u16string run_;
    std::u16string ltr_;
    // A number inside right-to-left text, held so its characters stay in reading order.
    std::u16string number_;
    // The class the last character was taken as; None before the first.
    Class previous_ = Class::None;
};

}  // namespace

std::u16string ReorderRightToLeft(std::u16string_view text, const NumberPunctuation& locale) {
    // Run works on a copy because it mirrors characters in place.
    return Reorderer(locale).Run(std::u16string(text));
}

}  // namespace lumetra::engine
