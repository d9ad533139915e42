// The record engine of the format-list facility: it walks a parsed list,
// taking values for writing or filling targets for reading, and hands out
// or asks for whole records. The streams and the run-time error are in
// format_streams.cpp.
#include <cstdio>
#include <cstring>

#include "calculator/records/format_internal.h"

namespace fmt_detail {

namespace {

const char* kindName(FmtValue::Kind k) {
    switch (k) {
    case FmtValue::Int: return "an integer";
    case FmtValue::Real: return "a real";
    default: return "a text";
    }
}

[[noreturn]] void mismatch(const FormatList::Impl& f, char item, const char* got) {
    char msg[80];
    std::snprintf(msg, sizeof msg, "item %c was given %s", item, got);
    formatFault(f, msg);
}

// Checks the value's kind against the item before anything is added to the record. F, E and G
// share one path, so a text given to an E or G item is also reported as item F.
void editValue(const FormatList::Impl& f, Record& rec, const Item& it, int32_t scale, const FmtValue& v) {
    if (it.kind == Item::EditA) {
        if (v.kind != FmtValue::Chars) mismatch(f, 'A', kindName(v.kind));
        editChars(rec, it.w, v.s, v.len);
        return;
    }
    if (it.kind == Item::EditI) {
        if (v.kind != FmtValue::Int) mismatch(f, 'I', kindName(v.kind));
        editInteger(rec, it.w, v.i);
        return;
    }
    if (v.kind == FmtValue::Chars) mismatch(f, 'F', kindName(v.kind));
    // An integer is accepted by the real items and becomes a float first, so beyond 2^24 it may
    // lose its last digits: 16777217 is edited as 16777216.
    const float x = v.kind == FmtValue::Int ? static_cast<float>(v.i) : v.r;
    switch (it.kind) {
    case Item::EditF: editFixed(rec, it.w, it.d, x); break;
    case Item::EditE: editExponent(rec, it.w, it.d, scale, x); break;
    default: editGeneral(rec, it.w, it.d, scale, x); break;
    }
}

// One active group on the stack kept by writeRecords and readRecords. It is pushed at GroupOpen
// and popped when its last repetition closes.
struct Frame {
    int32_t open;  // index of the group's GroupOpen item
    int32_t left;  // repetitions still to run, this one included
};

}  // namespace

// Steps through the flat item array with pos as program counter. Work ends in two places: at the
// end of the list with no value left, or at a value item that finds none. Both hand over the
// record under construction first, so even an empty value list gives at least one record.
void writeRecords(const FormatList::Impl& f, const FmtValue* values, size_t count, RecordSink& sink) {
    // Tested before the loop so that the fault comes before any record has reached the sink.
    if (count > 0 && !f.hasValueItem) formatFault(f, "values given to a list without value items");
    const Item* items = f.items.data();
    const int32_t end = static_cast<int32_t>(f.items.size());
    Record rec;
    Frame stack[kMaxGroupDepth];
    int depth = 0;
    size_t next = 0;
    int32_t scale = 0;
    size_t blanks = 0;  // nX blanks not yet written: they appear only before further text
    int32_t pos = 0;
    for (;;) {
        if (pos == end) {
            // The record goes out before the test for remaining values. With the list (I3) and
            // three values this point is reached three times and gives three records, with no
            // empty one at the end.
            sink.record(rec.data(), rec.size());
            if (next >= count) return;
            // Reusing a part without value items would repeat forever.
            if (!f.reusedHasValueItem) formatFault(f, "values remain but the reused part takes none");
            rec.clear();
            blanks = 0;
            // Only the position goes back. scale keeps its last setting through the reuse, and
            // depth must already be 0 here because each group passed has been closed.
            pos = f.reversion;
            continue;
        }
        const Item& it = items[pos];
        switch (it.kind) {
        case Item::Text:
            rec.fill(' ', blanks);
            blanks = 0;
            rec.append(f.pool.data() + it.text, static_cast<size_t>(it.length));
            ++pos;
            break;
        case Item::Skip:
            // Only counted here, and written by the next text or value. 'AB',3X,'C' gives "AB
            // C", while 'AB',3X at the end of a record gives just "AB".
            blanks += static_cast<size_t>(it.w);
            ++pos;
            break;
        case Item::Slash:
            sink.record(rec.data(), rec.size());
            rec.clear();
            blanks = 0;
            ++pos;
            break;
        case Item::Scale:
            scale = it.d;
            ++pos;
            break;
        case Item::GroupOpen:
            // Nesting must stay within kMaxGroupDepth before a list gets here, as the push itself
            // does not test it.
            stack[depth++] = Frame{pos, it.repeat};
            ++pos;
            break;
        case Item::GroupClose:
            // left counts the pass now ending. For 3(...) it goes 3 to 2 and 2 to 1, jumping back
            // each time, then to 0, which pops the frame: three passes in all.
            if (--stack[depth - 1].left > 0) {
                // Resumes after the GroupOpen item, since running that item again would push a
                // second frame and restart the count.
                pos = stack[depth - 1].open + 1;
            } else {
                --depth;
                ++pos;
            }
            break;
        default:
            for (int32_t r = 0; r < it.repeat; ++r) {
                // Tested for each repetition, so 3I4 with two values writes two fields and stops.
                // Returning before the fill also drops any pending blanks.
                if (next >= count) {
                    sink.record(rec.data(), rec.size());
                    return;
                }
                rec.fill(' ', blanks);
                blanks = 0;
                editValue(f, rec, it, scale, values[next++]);
            }
            ++pos;
            break;
        }
    }
}

namespace {

// The columns [col, col + w) of the line, blank beyond its end.
void takeField(const std::string& line, int32_t col, int32_t w, char* out) {
    for (int32_t k = 0; k < w; ++k) {
        // The sum is formed in size_t, so a large column cannot overflow int32_t before it is
        // compared with the line's length.
        const size_t c = static_cast<size_t>(col) + static_cast<size_t>(k);
        out[k] = c < line.size() ? line[c] : ' ';
    }
}

// Fills fail with the message for a field that readInteger or readReal refused. col counts from 0
// but the message counts from 1: col 10 with w 5 is shown as columns 11-15. An all-blank field
// would be shown as ''.
void describeBadField(const char* field, int32_t w, int32_t col, int32_t lineNumber, ReadFailure& fail,
                      bool range = false) {
    // Show the field without its surrounding blanks, unprintable bytes as '?'.
    int32_t a = 0, b = w;
    while (a < b && field[a] == ' ') ++a;
    while (b > a && field[b - 1] == ' ') --b;
    char shown[kMaxFieldShown + 1];
    int32_t n = 0;
    for (int32_t k = a; k < b && n < kMaxFieldShown; ++k) {
        const unsigned char c = static_cast<unsigned char>(field[k]);
        shown[n++] = (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    }
    shown[n] = '\0';
    fail.kind = ReadFailure::BadNumber;
    // What the text most likely is, when it is plain.
    const char* hint = "";
    // The tab is looked for in the raw field because shown already has '?' in its place. The first
    // hint that fits wins, so a tab hides a comma, and either hides the range hint.
    if (std::memchr(field, '\t', size_t(w))) hint = " (a tab: the fields are columns, to be filled with blanks)";
    else if (std::memchr(shown, ',', size_t(n))) hint = " (a decimal comma: the decimal mark is a point)";
    else if (range) hint = " (too small or too large for a real)";
    // A line number of 0 marks a source without numbered lines, such as MemoryRecord, and the
    // message then names the columns only.
    if (lineNumber > 0) {
        std::snprintf(fail.why, sizeof fail.why, "bad number '%s' in columns %d-%d of line %d%s", shown, col + 1,
                      col + w, lineNumber, hint);
    } else {
        std::snprintf(fail.why, sizeof fail.why, "bad number '%s' in columns %d-%d%s", shown, col + 1, col + w, hint);
    }
}

[[noreturn]] void targetMismatch(const FormatList::Impl& f, char item, FmtTarget::Kind k) {
    mismatch(f, item, k == FmtTarget::Int ? "an integer target" : k == FmtTarget::Real ? "a real target" : "a text target");
}

}  // namespace

// The reading counterpart of writeRecords, with the same walk over groups and the same reuse of
// the list. It returns true once a value item or the end of the list finds no target left, and
// false with fail filled in. Targets set before a failure keep their new values.
bool readRecords(const FormatList::Impl& f, const FmtTarget* targets, size_t count, LineSource& source,
                 ReadFailure& fail) {
    if (count > 0 && !f.hasValueItem) formatFault(f, "targets given to a list without value items");
    const Item* items = f.items.data();
    const int32_t end = static_cast<int32_t>(f.items.size());
    std::string line;
    int32_t lineNumber = 0;
    auto nextLine = [&]() {
        if (!source.next(line, lineNumber)) {
            fail.kind = ReadFailure::EndOfFile;
            std::snprintf(fail.why, sizeof fail.why, "unexpected end of file at line %d", lineNumber + 1);
            return false;
        }
        return true;
    };
    // One line is taken before any item is looked at, so a call without targets still consumes a
    // line.
    if (!nextLine()) return false;
    Frame stack[kMaxGroupDepth];
    int depth = 0;
    size_t next = 0;
    int32_t scale = 0;
    int32_t col = 0;
    int32_t pos = 0;
    char field[256];  // the parser keeps every width below this
    for (;;) {
        if (pos == end) {
            if (next >= count) return true;
            if (!f.reusedHasValueItem) formatFault(f, "targets remain but the reused part takes none");
            if (!nextLine()) return false;
            col = 0;
            pos = f.reversion;
            continue;
        }
        const Item& it = items[pos];
        switch (it.kind) {
        // Literal text only moves the column on; the characters in the line are not compared with
        // it.
        case Item::Text: col += it.length; ++pos; break;
        case Item::Skip: col += it.w; ++pos; break;
        case Item::Slash:
            // A slash after the last filled target still takes a line: (I3/) with one target
            // consumes two.
            if (!nextLine()) return false;
            col = 0;
            ++pos;
            break;
        case Item::Scale: scale = it.d; ++pos; break;
        case Item::GroupOpen:
            stack[depth++] = Frame{pos, it.repeat};
            ++pos;
            break;
        case Item::GroupClose:
            if (--stack[depth - 1].left > 0) {
                pos = stack[depth - 1].open + 1;
            } else {
                --depth;
                ++pos;
            }
            break;
        default:
            for (int32_t r = 0; r < it.repeat; ++r) {
                if (next >= count) return true;
                const FmtTarget& t = targets[next++];
                if (it.kind == Item::EditA) {
                    if (t.kind != FmtTarget::Chars) targetMismatch(f, 'A', t.kind);
                    // A width of 0 stands for a bare A, which takes as many columns as the target
                    // has characters.
                    const int32_t w = it.w == 0 ? t.len : it.w;
                    // Fortran's rule: a wider field gives its rightmost characters,
                    // a narrower one is padded with blanks on the right.
                    for (int32_t k = 0; k < t.len; ++k) {
                        // With w 5 and a target of 3, from runs 2, 3, 4. With w 2 and a target of
                        // 4 it runs 0 to 3, and the last two become blanks below.
                        const int32_t from = w >= t.len ? w - t.len + k : k;
                        const size_t c = static_cast<size_t>(col) + static_cast<size_t>(from);
                        // The test from < w keeps a narrow field from taking characters of the
                        // next one; the other test pads a short line.
                        t.s[k] = (from < w && c < line.size()) ? line[c] : ' ';
                    }
                    // Moves by the width worked out above, then skips the shared step below, which
                    // would add 0 for a bare A.
                    col += w;
                    continue;
                }
                takeField(line, col, it.w, field);
                if (it.kind == Item::EditI) {
                    if (t.kind != FmtTarget::Int) targetMismatch(f, 'I', t.kind);
                    if (!readInteger(field, it.w, *t.i)) {
                        *t.i = 0;
                        describeBadField(field, it.w, col, lineNumber, fail);
                        return false;
                    }
                } else {
                    // Stricter than writing: F, E and G accept an integer value in editValue, but
                    // here an integer target is a fault.
                    if (t.kind != FmtTarget::Real) targetMismatch(f, 'F', t.kind);
                    bool range = false;
                    if (!readReal(field, it.w, it.d, scale, *t.r, &range)) {
                        *t.r = 0.0f;
                        describeBadField(field, it.w, col, lineNumber, fail, range);
                        return false;
                    }
                }
                col += it.w;
            }
            ++pos;
            break;
        }
    }
}

}  // namespace fmt_detail

// ---- FormatList members that use the engine, and the in-memory reader

namespace {

// Copies each record, because writeRecords clears and refills the same buffer for the next one.
struct CollectRecords : fmt_detail::RecordSink {
    std::vector<std::string> out;
    void record(const char* s, size_t n) override { out.emplace_back(s, n); }
};

// Holds a reference, so the vector must outlive the reader. used is the index of the next line and
// also the 1-based number of the one just delivered. At the end next leaves number alone, which
// the end-of-file message relies on.
struct VectorLines : fmt_detail::LineSource {
    const std::vector<std::string>& lines;
    size_t used = 0;
    explicit VectorLines(const std::vector<std::string>& l) : lines(l) {}
    bool next(std::string& line, int32_t& number) override {
        if (used >= lines.size()) return false;
        line = lines[used++];
        number = static_cast<int32_t>(used);
        return true;
    }
};

// One record from memory, blank lines after it for any "/" in the list.
struct MemoryRecord : fmt_detail::LineSource {
    const char* text;
    int32_t length;
    bool given = false;
    // A negative length counts as 0. Otherwise text must hold at least length characters, since no
    // NUL is looked for.
    MemoryRecord(const char* t, int32_t n) : text(t), length(n < 0 ? 0 : n) {}
    bool next(std::string& line, int32_t& number) override {
        number = 0;  // no line numbers in messages about a record in memory
        if (given) {
            line.clear();
        } else {
            // A null text gives an empty line whatever the length, so its fields are taken as
            // blanks.
            line.assign(text ? text : "", text ? static_cast<size_t>(length) : 0);
            given = true;
        }
        return true;
    }
};

}  // namespace

std::vector<std::string> FormatList::format(const FmtValue* values, size_t count) const {
    CollectRecords sink;
    fmt_detail::writeRecords(*impl_, values, count, sink);
    // sink.out is a member, not a local variable, so without the move the return would copy all
    // the records.
    return std::move(sink.out);
}

// Only the kind of failure survives as -1 or -2; the message in fail.why is dropped. On success
// the count includes lines taken by slashes and by reuse of the list.
int FormatList::read(const std::vector<std::string>& lines, FmtTarget* targets, size_t count) const {
    VectorLines source(lines);
    fmt_detail::ReadFailure fail;
    if (!fmt_detail::readRecords(*impl_, targets, count, source, fail))
        return fail.kind == fmt_detail::ReadFailure::EndOfFile ? -1 : -2;
    return static_cast<int>(source.used);
}

// MemoryRecord never runs out of lines, so the only failure that can come back as 1 is a bad
// number.
int32_t READTEXT(const char* text, int32_t length, const FormatList& f, std::initializer_list<FmtTarget> targets,
                 char* why, int32_t whyLength) {
    MemoryRecord source(text, length);
    fmt_detail::ReadFailure fail;
    if (fmt_detail::readRecords(*f.impl(), targets.begin(), targets.size(), source, fail))
        return 0;
    // A short buffer gets a cut but NUL-terminated message. On success why is left untouched.
    if (why && whyLength > 0) std::snprintf(why, static_cast<size_t>(whyLength), "%s", fail.why);
    return 1;
}

std::string formatToString(const FormatList& f, std::initializer_list<FmtValue> values) {
    std::vector<std::string> recs = f.format(values.begin(), values.size());
    std::string out;
    for (size_t k = 0; k < recs.size(); ++k) {
        // The newline goes between records only, so a single record has none. An empty last
        // record, as from a trailing slash, does leave the text ending in one.
        if (k) out.push_back('\n');
        out += recs[k];
    }
    return out;
}
