// Inside the format-list facility: the parsed form of a format text and the
// field editors shared by the parser, the record engine and the streams.
// Nothing outside calculator/records/format_*.cpp includes this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calculator/records/format_records.h"

namespace fmt_detail {

// Groups nest at most this deep (the calculator's lists nest two levels).
constexpr int kMaxGroupDepth = 16;

// One item of a parsed format list. Groups are kept flat: a GroupOpen item
// carries its repeat count and the index of its GroupClose, and the close
// points back to the open.
struct Item {
    enum Kind : uint8_t { Text, Skip, Slash, Scale, EditI, EditF, EditE, EditG, EditA, GroupOpen, GroupClose };
    Kind kind;
    int32_t repeat;   // repeat count of a value item, a slash or a group (>= 1)
    int32_t w;        // field width; for EditA 0 means "the value's length"; for Skip the column count
    int32_t d;        // decimals of F, E, G; the factor of a Scale item
    int32_t text;     // Text: offset of the text in the list's text pool
    int32_t length;   // Text: number of characters
    int32_t partner;  // GroupOpen: index of its close; GroupClose: index of its open
    bool isValue() const { return kind >= EditI && kind <= EditA; }
};

}  // namespace fmt_detail

struct FormatList::Impl {
    std::string source;                  // the format text as written, for messages
    std::string pool;                    // the characters of all text items
    std::vector<fmt_detail::Item> items;  // the list without its outer parentheses
    int32_t reversion;                   // where the list restarts when values remain
    bool hasValueItem;                   // false for a list of texts only
    bool reusedHasValueItem;             // the part from `reversion` on takes values
};

namespace fmt_detail {

// A record under construction. Short records (every report line) stay in
// the inline buffer; longer ones spill into a string.
class Record {
public:
    Record() : n_(0) {}
    void append(const char* s, size_t n);
    void fill(char c, size_t n);
    void clear() {
        n_ = 0;
        big_.clear();
    }
    const char* data() const { return n_ <= kInline ? small_ : big_.data(); }
    size_t size() const { return n_; }

private:
    static constexpr size_t kInline = 512;  // longer than any record the calculator writes
    char small_[kInline];
    std::string big_;
    size_t n_;
};

// Exact decimal text of a >= 0 (a float's value): as "%.*f" would give it;
// returns its length.
int32_t fixedText(float a, int32_t d, char* out, size_t cap);
// The s significant digits of a >= 0 (NUL-terminated) and the decimal
// exponent e of the first: a rounds to D.DDD * 10^e, as "%.*e" would give.
void significantDigits(float a, int32_t s, char* digits, int32_t& e10);

// Writing editors: each appends exactly `w` characters (or the value's
// length for A without width) to the record. A number that does not fit,
// or is not finite, gives `w` asterisks.
void editInteger(Record& r, int32_t w, int32_t v);
void editFixed(Record& r, int32_t w, int32_t d, float v);
void editExponent(Record& r, int32_t w, int32_t d, int32_t scale, float v);
void editGeneral(Record& r, int32_t w, int32_t d, int32_t scale, float v);
void editChars(Record& r, int32_t w, const char* s, int32_t len);

// Reading editors over one field of `w` characters (blank-padded by the
// caller). They return false when the field holds no valid number.
bool readInteger(const char* field, int32_t w, int32_t& v);
// readReal sets `range` when the text is a number a real cannot hold (too
// large, or too small to be told from 0), else leaves it.
bool readReal(const char* field, int32_t w, int32_t d, int32_t scale, float& v, bool* range = nullptr);

[[noreturn]] void formatFault(const FormatList::Impl& f, const char* what);

// Where finished records go.
struct RecordSink {
    virtual void record(const char* text, size_t length) = 0;

protected:
    ~RecordSink() = default;
};

// Where lines to read come from: next() gives the next line and its number
// (0 when lines have no numbers), or false at the end of the input.
struct LineSource {
    virtual bool next(std::string& line, int32_t& number) = 0;

protected:
    ~LineSource() = default;
};

// Longest field text quoted in a message about a bad number.
constexpr int32_t kMaxFieldShown = 40;

struct ReadFailure {
    enum Kind { None, EndOfFile, BadNumber };
    Kind kind = None;
    char why[160] = {};  // the message, without the file name
};

// Produce the records for the values; each goes to the sink without a line end.
void writeRecords(const FormatList::Impl& f, const FmtValue* values, size_t count, RecordSink& sink);
// Fill the targets from the source's lines. False on failure, described in `fail`.
bool readRecords(const FormatList::Impl& f, const FmtTarget* targets, size_t count, LineSource& source,
                 ReadFailure& fail);

}  // namespace fmt_detail
