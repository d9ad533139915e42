// Reader of NASA Glenn thermo.inp. Record layout (NASA RP-1311 part II, app. A):
//   line 1  name (first blank-delimited word), comments
//   line 2  intervals (cols 1-2), reference code (4-9), five (symbol A2, count F6.2)
//           pairs (11-50), phase (51-52, 0 = gas), molecular weight (53-65),
//           heat of formation at 298.15 K in J/mol (66-80)
//   per interval three lines: T range (2F11.3), number of terms (col 23), eight
//           exponents (8F5.1, cols 24-63); then 5D16.8; then 2D16.8, blank, b1, b2
//   an entry without intervals has one further line: the temperature of its enthalpy.
#include "tools/thermo_inp.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace nasa {
namespace {

// Columns count from 1, as in the record layout. A line that ends before the column gives an empty
// string, which number() then reads as zero, so trailing blanks may be missing from a line.
std::string field(const std::string& line, size_t col1, size_t width) {
    if (line.size() < col1) return std::string();
    return line.substr(col1 - 1, width);
}

// Fortran's D exponent becomes E, and blanks go even from inside the number, so "1.5D 02" is
// parsed as "1.5E02" = 150. A blank field counts as 0 and succeeds; leftover characters or a
// non-finite result fail.
bool number(const std::string& text, double& v) {
    std::string t;
    for (char c : text) {
        if (c == 'D' || c == 'd') c = 'E';
        if (c != ' ') t += c;
    }
    if (t.empty()) {
        v = 0;
        return true;
    }
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v);
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(" \r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

// Entries are appended to `out` as they are completed, so after a failure it still holds those
// read before the bad record.
bool readThermoInp(const std::string& path, std::vector<Entry>& out, std::string& err) {
    std::ifstream in(path);
    if (!in) {
        err = "cannot open " + path;
        return false;
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // Comment lines go before any record is parsed, because the fixed offsets from a record's
        // first line below count only the lines kept.
        if (!l.empty() && l[0] == '!') continue;
        lines.push_back(l);
    }
    size_t i = 0;
    while (i < lines.size() && trim(lines[i]) != "thermo") ++i;
    if (i == lines.size()) {
        err = path + ": no 'thermo' line";
        return false;
    }
    i += 2;  // the line of common temperature bounds follows "thermo"
    bool reactants = false;
    // Always returns false, so a caller can set the message and leave in one statement.
    auto bad = [&](size_t at, const std::string& what) {
        err = path + ": " + what + " near line of species " + (at < lines.size() ? trim(lines[at]).substr(0, 24) : "");
        return false;
    };
    while (i < lines.size()) {
        const std::string& l1 = lines[i];
        if (l1.rfind("END PRODUCTS", 0) == 0) {
            reactants = true;
            ++i;
            continue;
        }
        if (l1.rfind("END REACTANTS", 0) == 0) break;
        if (trim(l1).empty()) {
            ++i;
            continue;
        }
        // Even the shortest record, one without intervals, takes three lines.
        if (i + 2 >= lines.size()) return bad(i, "truncated record");
        Entry e;
        size_t sp = l1.find(' ');
        e.name = l1.substr(0, sp);
        e.comment = sp == std::string::npos ? std::string() : trim(l1.substr(sp));
        e.reactant = reactants;
        const std::string& l2 = lines[i + 1];
        double v = 0;
        if (!number(field(l2, 1, 2), v)) return bad(i, "bad interval count");
        int nint = static_cast<int>(v);
        for (int p = 0; p < 5; ++p) {
            std::string sym = trim(field(l2, 11 + 8 * p, 2));
            double cnt = 0;
            if (!number(field(l2, 13 + 8 * p, 6), cnt)) return bad(i, "bad formula count");
            // Unused pairs are blank or have count 0. Negative counts are kept.
            if (sym.empty() || cnt == 0) continue;
            for (char& c : sym) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            e.formula.emplace_back(sym, cnt);
        }
        if (!number(field(l2, 51, 2), v)) return bad(i, "bad phase");
        e.phase = static_cast<int>(v);
        if (!number(field(l2, 53, 13), e.mw) || !number(field(l2, 66, 15), e.hf))
            return bad(i, "bad weight or heat of formation");
        if (nint == 0) {
            if (!number(field(lines[i + 2], 1, 11), e.tAssigned)) return bad(i, "bad temperature");
            i += 3;
        } else {
            // The last line of the record has index i + 1 + 3 * nint: with two intervals that is i
            // + 7, the eighth line.
            if (i + 1 + 3 * static_cast<size_t>(nint) >= lines.size()) return bad(i, "truncated intervals");
            for (int k = 0; k < nint; ++k) {
                const std::string& r3 = lines[i + 2 + 3 * k];
                const std::string& r4 = lines[i + 3 + 3 * k];
                const std::string& r5 = lines[i + 4 + 3 * k];
                Interval r;
                double n = 0;
                bool ok = number(field(r3, 1, 11), r.tlo) && number(field(r3, 12, 11), r.thi) &&
                          number(field(r3, 23, 1), n);
                r.ncoef = static_cast<int>(n);
                for (int j = 0; j < 8; ++j) ok = ok && number(field(r3, 24 + 5 * j, 5), r.exps[j]);
                for (int j = 0; j < 5; ++j) ok = ok && number(field(r4, 1 + 16 * j, 16), r.a[j]);
                // Columns 33-48 are skipped: the two last coefficients fill 1-32, the integration
                // constants 49-80.
                ok = ok && number(field(r5, 1, 16), r.a[5]) && number(field(r5, 17, 16), r.a[6]) &&
                     number(field(r5, 49, 16), r.b1) && number(field(r5, 65, 16), r.b2);
                // Only seven coefficients are read above, so a larger term count would make cpHs
                // use a coefficient that was never filled.
                if (!ok || r.ncoef < 1 || r.ncoef > 7 || r.thi <= r.tlo) return bad(i, "bad interval");
                e.ranges.push_back(r);
            }
            i += 2 + 3 * static_cast<size_t>(nint);
        }
        out.push_back(e);
    }
    return true;
}

// Integrates Cp/R term by term. A general term a T^e adds a T^e/(e+1) to H/(RT) and a T^e/e to
// S/R; for e = 2 that is a T^2/3 and a T^2/2. The divisors vanish at e = -1 and e = 0, where the
// integral is a logarithm instead, hence the two special cases. T must be above zero.
void cpHs(const Interval& r, double T, double& cpR, double& hRT, double& sR) {
    cpR = 0;
    hRT = r.b1 / T;
    sR = r.b2;
    const double lnT = std::log(T);
    for (int j = 0; j < r.ncoef; ++j) {
        const double e = r.exps[j], a = r.a[j];
        const double te = std::pow(T, e);
        cpR += a * te;
        // integral of T^e dT divided by T, and of T^(e-1) dT
        if (e == -1.0) {
            hRT += a * lnT / T;
            sR += -a / T;
        } else if (e == 0.0) {
            hRT += a;
            sR += a * lnT;
        } else {
            hRT += a * te / (e + 1.0);
            sR += a * te / e;
        }
    }
}

// At a bound shared by two intervals the one listed first wins: with 200-1000 and 1000-6000 K, T =
// 1000 gives the lower. The pointer refers into `e.ranges` and is valid only while that vector
// lives unchanged.
const Interval* intervalAt(const Entry& e, double T) {
    for (const Interval& r : e.ranges)
        if (T >= r.tlo && T <= r.thi) return &r;
    return nullptr;
}

}  // namespace nasa
