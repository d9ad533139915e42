// Parsing a format text such as "(A30,6(I3,A2),F5.0,F6.0)" into items.
//
// A format text is written by the programmer beside the routine that uses
// it, so a malformed one is a programming error: the parser aborts with the
// text and the column where it went wrong. Blanks outside texts are ignored,
// as Fortran ignores them.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "calculator/records/format_internal.h"

namespace fmt_detail {

// Largest width, decimal count and repeat count accepted: far above anything
// the calculator writes, and low enough that no field arithmetic overflows.
constexpr int32_t kMaxWidth = 255;
constexpr int32_t kMaxDecimals = 60;
constexpr int32_t kMaxRepeat = 1000;
constexpr int32_t kMaxScale = 20;

[[noreturn]] void formatFault(const FormatList::Impl& f, const char* what) {
    std::fprintf(stderr, "tarvo: internal error: format \"%s\": %s\n", f.source.c_str(), what);
    std::abort();
}

namespace {

class Parser {
public:
    explicit Parser(FormatList::Impl& f) : f_(f), s_(f.source.c_str()), p_(0) {}

    void run() {
        skipBlanks();
        if (s_[p_] != '(') fault("does not begin with '('");
        ++p_;
        int32_t lastTopGroup = -1;
        parseItems(/*depth=*/0, lastTopGroup);
        // parseItems stops at the closing parenthesis of the list.
        ++p_;
        skipBlanks();
        if (s_[p_] != '\0') fault("characters after the closing ')'");
        f_.reversion = lastTopGroup >= 0 ? lastTopGroup : 0;
        f_.hasValueItem = false;
        f_.reusedHasValueItem = false;
        for (size_t k = 0; k < f_.items.size(); ++k) {
            if (!f_.items[k].isValue()) continue;
            f_.hasValueItem = true;
            if (static_cast<int32_t>(k) >= f_.reversion) f_.reusedHasValueItem = true;
        }
    }

private:
    FormatList::Impl& f_;
    const char* s_;
    size_t p_;

    [[noreturn]] void fault(const char* what) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "%s at column %zu", what, p_ + 1);
        formatFault(f_, msg);
    }

    void skipBlanks() {
        while (s_[p_] == ' ') ++p_;
    }

    // Unsigned number at the cursor, or -1 when there is none.
    int32_t number(int32_t limit) {
        skipBlanks();
        if (!std::isdigit(static_cast<unsigned char>(s_[p_]))) return -1;
        int32_t v = 0;
        while (std::isdigit(static_cast<unsigned char>(s_[p_]))) {
            v = v * 10 + (s_[p_] - '0');
            if (v > limit) fault("number too large");
            ++p_;
            // Blanks inside a number are insignificant in a format text.
            while (s_[p_] == ' ' && std::isdigit(static_cast<unsigned char>(s_[p_ + 1]))) ++p_;
        }
        return v;
    }

    Item make(Item::Kind k, int32_t repeat) {
        Item it{};
        it.kind = k;
        it.repeat = repeat;
        return it;
    }

    // Items up to the ')' that closes this level; the cursor is left on it.
    void parseItems(int depth, int32_t& lastTopGroup) {
        bool needSeparator = false;  // an item was just read; ',' '/' or ')' must follow
        bool commaAllowed = false;   // something stands since the last comma
        for (;;) {
            skipBlanks();
            const char c = s_[p_];
            if (c == '\0') fault("missing ')'");
            if (c == ')') return;
            if (c == ',') {
                if (!commaAllowed) fault("empty item");
                needSeparator = false;
                commaAllowed = false;
                ++p_;
                skipBlanks();
                if (s_[p_] == ')') fault("empty item before ')'");
                continue;
            }
            if (c == '/') {
                ++p_;
                f_.items.push_back(make(Item::Slash, 1));
                needSeparator = false;
                commaAllowed = true;
                continue;
            }
            if (needSeparator) fault("missing comma");
            parseOne(depth, lastTopGroup);
            // A scale factor may run straight into the next item ("1PE11.4").
            needSeparator = f_.items.back().kind != Item::Scale;
            commaAllowed = true;
        }
    }

    void parseText(char quote, int32_t repeat) {
        if (repeat != -1) fault("repeat count on a text");
        ++p_;
        Item it = make(Item::Text, 1);
        it.text = static_cast<int32_t>(f_.pool.size());
        for (;;) {
            const char c = s_[p_];
            if (c == '\0') fault("unterminated text");
            if (c == quote) {
                if (s_[p_ + 1] == quote) {  // a doubled quote stands for one
                    f_.pool.push_back(quote);
                    p_ += 2;
                    continue;
                }
                ++p_;
                break;
            }
            f_.pool.push_back(c);
            ++p_;
        }
        it.length = static_cast<int32_t>(f_.pool.size()) - it.text;
        f_.items.push_back(it);
    }

    void parseOne(int depth, int32_t& lastTopGroup) {
        const bool minus = s_[p_] == '-';
        if (minus || s_[p_] == '+') ++p_;
        const int32_t n = number(kMaxRepeat);
        if (n == 0 && !minus) {
            // 0P is the one item that takes a zero count.
            skipBlanks();
            if (std::toupper(static_cast<unsigned char>(s_[p_])) != 'P') fault("zero count");
        }
        skipBlanks();
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s_[p_])));
        if (minus && c != 'P') fault("sign before an item");
        if (c == '\'' || c == '"') {
            parseText(s_[p_], n);
            return;
        }
        if (c == 'P') {
            if (n < 0) fault("P without a factor");
            if (n > kMaxScale) fault("scale factor too large");
            ++p_;
            Item it = make(Item::Scale, 1);
            it.d = minus ? -n : n;
            f_.items.push_back(it);
            return;
        }
        const int32_t repeat = n < 0 ? 1 : n;
        if (c == '(') {
            if (depth + 1 >= kMaxGroupDepth) fault("groups nested too deeply");
            ++p_;
            const int32_t open = static_cast<int32_t>(f_.items.size());
            f_.items.push_back(make(Item::GroupOpen, repeat));
            int32_t inner = -1;
            parseItems(depth + 1, inner);
            ++p_;
            const int32_t close = static_cast<int32_t>(f_.items.size());
            if (close == open + 1) fault("empty group");
            Item it = make(Item::GroupClose, 1);
            it.partner = open;
            f_.items.push_back(it);
            f_.items[static_cast<size_t>(open)].partner = close;
            if (depth == 0) lastTopGroup = open;
            return;
        }
        if (c == 'H') {
            if (n <= 0) fault("H without a count");
            ++p_;
            Item it = make(Item::Text, 1);
            it.text = static_cast<int32_t>(f_.pool.size());
            for (int32_t k = 0; k < n; ++k) {
                if (s_[p_] == '\0') fault("H text runs past the end");
                f_.pool.push_back(s_[p_++]);
            }
            it.length = n;
            f_.items.push_back(it);
            return;
        }
        if (c == 'X') {
            ++p_;
            Item it = make(Item::Skip, 1);
            it.w = repeat;
            f_.items.push_back(it);
            return;
        }
        ++p_;
        Item it = make(Item::Text, repeat);
        switch (c) {
        case 'I': it.kind = Item::EditI; break;
        case 'F': it.kind = Item::EditF; break;
        case 'E': it.kind = Item::EditE; break;
        case 'G': it.kind = Item::EditG; break;
        case 'A': it.kind = Item::EditA; break;
        default: --p_; fault("unknown item");
        }
        it.w = number(kMaxWidth);
        if (it.kind == Item::EditA) {
            if (it.w == 0) fault("zero width");
            if (it.w < 0) it.w = 0;  // A alone: the value's own length
        } else {
            if (it.w <= 0) fault("missing width");
            skipBlanks();
            if (it.kind == Item::EditI) {
                it.d = 0;
            } else {
                if (s_[p_] != '.') fault("missing '.d'");
                ++p_;
                it.d = number(kMaxDecimals);
                if (it.d < 0) fault("missing decimals");
                if (it.kind != Item::EditF && it.d == 0) fault("E or G with no digits");
            }
        }
        f_.items.push_back(it);
    }
};

}  // namespace
}  // namespace fmt_detail

FormatList::FormatList(const char* text) : impl_(new Impl) {
    impl_->source = text ? text : "";
    impl_->reversion = 0;
    impl_->hasValueItem = false;
    impl_->reusedHasValueItem = false;
    fmt_detail::Parser(*impl_).run();
}

FormatList::~FormatList() { delete impl_; }
