// Short species names. NASA's names run to 15 characters ("C6H5OH,phenol",
// "NaALF4(L)"); the calculator's table holds 8. Names keep NASA's spelling,
// letter case included, so that "Co" (cobalt) and "CO", or "Sn" and "SN",
// stay apart and a name can be found in NASA's tables and CEA's output.
#include "tools/species_names.h"

#include <cctype>
#include <map>

namespace species_names {
namespace {

constexpr size_t kNameLength = 8;

// Names the rule would make unclear; chosen by hand.
const std::map<std::string, std::string> kOverrides = {
    {"SiO2(a-qz)", "SiO2(q)"},   // alpha quartz
    {"SiO2(b-qz)", "SiO2(Q)"},   // beta quartz
    {"SiO2(b-crt)", "SiO2(C)"},  // beta cristobalite
};

std::string withoutBrackets(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '(' && c != ')') out += c;
    return out;
}

// One character for NASA's phase note: a leading Roman numeral (crystal
// forms I, II, ...) as its digit, a primed low-temperature form ("I'", "a'")
// as p, otherwise the note's first letter ("cr" c, "L" L, "a" a).
char phaseMark(const std::string& note) {
    if (note.empty()) return 'c';
    if (note.back() == '\'') return 'p';
    static const char* const roman[] = {"III", "II", "IV", "VI", "V", "I"};
    static const char digit[] = {'3', '2', '4', '6', '5', '1'};
    for (int i = 0; i < 6; ++i) {
        const std::string r = roman[i];
        if (note.compare(0, r.size(), r) == 0 &&
            (note.size() == r.size() || note[r.size()] == '-' || note[r.size()] == ','))
            return digit[i];
    }
    return note[0];
}

}  // namespace

std::string shortName(const std::string& nasaName, bool condensed) {
    auto o = kOverrides.find(nasaName);
    if (o != kOverrides.end()) return o->second;
    if (!condensed) {
        std::string n = nasaName.substr(0, nasaName.find(','));
        if (n.size() > kNameLength) n = withoutBrackets(n);
        return n.substr(0, kNameLength);
    }
    if (nasaName.size() <= kNameLength) return nasaName;
    // formula, then the last bracketed note is the phase
    std::string formula = nasaName, note;
    const size_t open = nasaName.rfind('(');
    if (open != std::string::npos && nasaName.back() == ')') {
        formula = nasaName.substr(0, open);
        note = nasaName.substr(open + 1, nasaName.size() - open - 2);
    }
    formula = formula.substr(0, formula.find(','));
    const char mark = phaseMark(note);
    const std::string tag = std::string("(") + mark + ")", shortTag = std::string(":") + mark;
    for (int pass = 0; pass < 2; ++pass) {
        if (formula.size() + tag.size() <= kNameLength) return formula + tag;
        if (formula.size() + shortTag.size() <= kNameLength) return formula + shortTag;  // "Na2SO4:L"
        formula = withoutBrackets(formula);
    }
    return formula.substr(0, kNameLength - tag.size()) + tag;
}

std::string uniqueName(const std::string& nasaName, bool condensed, std::set<std::string>& taken) {
    const std::string n = shortName(nasaName, condensed);
    if (taken.insert(n).second) return n;
    // A clash: a further piece of a condensed phase, or a gas isomer.
    const std::string marks = "23456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (condensed && n.size() >= 3 && n.back() == ')') {
        // "S(L)" -> "S(L2)"; when that is too long, the mark itself: "Fe2O3(2)"
        for (char m : marks) {
            std::string c = n.substr(0, n.size() - 1) + m + ")";
            if (c.size() > kNameLength) {
                c = n;
                c[n.size() - 2] = m;
            }
            if (taken.insert(c).second) return c;
        }
        return std::string();
    }
    // "-" and a letter, the first of the isomer note if that is free
    std::string gasMarks = marks;
    const size_t comma = nasaName.find(',');
    if (comma != std::string::npos && comma + 1 < nasaName.size())
        gasMarks.insert(gasMarks.begin(), static_cast<char>(std::toupper(static_cast<unsigned char>(nasaName[comma + 1]))));
    for (char m : gasMarks) {
        const std::string c = n.substr(0, kNameLength - 2) + "-" + m;
        if (taken.insert(c).second) return c;
    }
    return std::string();  // more clashes than marks: the caller leaves the species out
}

}  // namespace species_names
