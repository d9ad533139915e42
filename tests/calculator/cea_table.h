// The broad comparison with NASA CEA: the family files of
// tests/reference/cea_table, the list of known deviations, the runs of the
// cases and their comparison with CEA's figures (cea_table_test.cpp for the
// default method, precise_cea_table_test.cpp for the precise one).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report_cases.h"

namespace ceatable {

constexpr double kCeaPsiPerAtm = 14.69595;  // CEA's conversion; the case lines are given in atm with it

struct Tolerance {
    bool relative = true;
    double value = 0;
    std::string why;
    double printed = 0;  // half a unit of the printed figure's last digit, allowed besides
};

struct RefCase {
    std::string id;
    double pc = 0, pe = 0;
    int ions = 0;
    std::vector<double> weights;
    std::map<std::string, double> values;  // chamber.T, shifting.isp, ...
    std::vector<std::pair<std::string, double>> condensed, exitCondensed;  // our names, CEA's mole fractions
    std::string frozen, shifting;  // why a part is not compared, empty if it is
};

struct Family {
    std::string path, stem, source;
    std::vector<int> codes;
    std::vector<std::string> userLines;  // ingredients not in the database, as case-input user lines
    std::map<std::string, Tolerance> tolerances;
    std::vector<RefCase> cases;
    std::string error;
};

inline std::vector<std::pair<std::string, double>> nameList(const std::string& v) {
    std::vector<std::pair<std::string, double>> out;
    if (v == "-") return out;
    std::stringstream s(v);
    std::string item;
    while (std::getline(s, item, ',')) {
        const size_t c = item.rfind(':');
        out.emplace_back(item.substr(0, c), c == std::string::npos ? NAN : std::atof(item.c_str() + c + 1));
    }
    return out;
}

inline bool loadFamily(const std::string& path, Family& f) {
    f = Family();
    f.path = path;
    std::ifstream in(path);
    if (!in) {
        f.error = "cannot open " + path;
        return false;
    }
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        bool ok = true;
        if (kind == "source") {
            std::getline(s >> std::ws, f.source);
        } else if (kind == "family") {
            ok = bool(s >> f.stem);
        } else if (kind == "ingredient") {
            int code = 0;
            ok = bool(s >> code);
            f.codes.push_back(code);
        } else if (kind == "user") {
            // user HF DENSITY COUNT SYMBOL ... NAME: the line's fixed columns.
            std::string hf, density, tok;
            ok = bool(s >> hf >> density) && hf.size() <= 5 && density.size() <= 6;
            std::string pairs;
            int npairs = 0;
            std::streampos at = s.tellg();
            int count = 0;
            while (ok && s >> count) {
                std::string sym;
                ok = bool(s >> sym) && sym.size() <= 2 && count > 0 && count < 1000 && ++npairs <= 6;
                char b[8];
                std::snprintf(b, sizeof b, "%3d%-2s", count, sym.c_str());
                pairs += b;
                at = s.tellg();
            }
            s.clear();
            s.seekg(at);
            std::string name;
            std::getline(s >> std::ws, name);
            ok = ok && npairs > 0 && !name.empty() && name.size() <= 30;
            char b[120];
            std::snprintf(b, sizeof b, "%-30s%-30s%5s%6s", name.c_str(), pairs.c_str(), hf.c_str(), density.c_str());
            f.userLines.push_back(b);
        } else if (kind == "tolerance") {
            std::string q, how;
            Tolerance t;
            ok = bool(s >> q >> how >> t.value) && (how == "rel" || how == "abs");
            t.relative = how == "rel";
            std::getline(s >> std::ws, t.why);
            f.tolerances[q] = t;
        } else if (kind == "case") {
            RefCase c;
            ok = bool(s >> c.id);
            std::string tok;
            while (ok && s >> tok) {
                const size_t eq = tok.find('=');
                if (eq == std::string::npos) {
                    ok = false;
                    break;
                }
                const std::string k = tok.substr(0, eq), v = tok.substr(eq + 1);
                if (k == "pc") c.pc = std::atof(v.c_str());
                else if (k == "pe") c.pe = std::atof(v.c_str());
                else if (k == "ions") c.ions = std::atoi(v.c_str());
                else if (k == "w") {
                    for (const auto& w : nameList(v)) c.weights.push_back(std::atof(w.first.c_str()));
                } else if (k == "condensed") c.condensed = nameList(v);
                else if (k == "exit.condensed") c.exitCondensed = nameList(v);
                else if (k == "frozen") c.frozen = v;
                else if (k == "shifting") c.shifting = v;
                else if (k == "inserted") {
                } else c.values[k] = std::atof(v.c_str());
            }
            ok = ok && c.pc > 0 && c.pe > 0 && c.weights.size() == f.codes.size() + f.userLines.size() &&
                 c.values.count("chamber.T");
            f.cases.push_back(c);
        } else {
            ok = false;
        }
        if (!ok) {
            f.error = path + ":" + std::to_string(n) + ": cannot read: " + line;
            return false;
        }
    }
    for (const char* q : {"chamber.T", "shifting.isp", "shifting.exit.T", "frozen.isp", "frozen.exit.T",
                          "condensed.trace", "condensed.amount", "condensed.boundary"})
        if (!f.tolerances.count(q)) {
            f.error = path + ": no tolerance for " + q;
            return false;
        }
    return true;
}

// Condensed species of our species file (data/JANNAF.txt, its listing):
// name -> formula and the temperature range over all its records.
// A phase that NASA gives in one entry may be several consecutive records
// here ("ALN(L)", "ALN(L2)": pieces that meet at equal G); they are one
// phase, named by the first piece, with the range of all of them.
struct Phase {
    std::string formula, first;
    double low = 1e9, high = 0;
};
inline std::map<std::string, Phase> condensedPhases() {
    std::map<std::string, Phase> out;
    std::map<std::string, std::vector<std::string>> pieces;  // NASA name -> our records
    std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/data/JANNAF.txt");
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> t = reportcases::tokens(line);
        if (t.size() < 6 || t[0].find_first_not_of("0123456789") != std::string::npos || t[2] != "C") continue;
        // Formula: the symbol-count tokens after the NASA name, up to the heat of formation.
        std::string formula;
        size_t k = 4;
        for (; k < t.size() && t[k].find('.') == std::string::npos; ++k) formula += t[k] + " ";
        double lo = 0, a = 0, b = 0, hi = 0;
        std::string rest;
        for (size_t j = k + 1; j < t.size(); ++j) rest += t[j] + " ";
        if (std::sscanf(rest.c_str(), "%lf-%lf %lf-%lf", &lo, &a, &b, &hi) != 4) continue;
        pieces[t[3]].push_back(t[1]);
        Phase& p = out[t[1]];
        p.formula = formula;
        p.low = std::min(p.low, lo);
        p.high = std::max(p.high, hi);
    }
    for (const auto& n : pieces) {
        Phase whole = out[n.second.front()];
        for (const std::string& piece : n.second) {
            whole.low = std::min(whole.low, out[piece].low);
            whole.high = std::max(whole.high, out[piece].high);
        }
        whole.first = n.second.front();
        for (const std::string& piece : n.second) out[piece] = whole;
    }
    return out;
}

// The condensed species of a list by phase: pieces of one phase under its
// first piece's name, their amounts added.
inline std::vector<std::pair<std::string, double>> byPhase(const std::vector<std::pair<std::string, double>>& v,
                                                    const std::map<std::string, Phase>& phases) {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& x : v) {
        const auto p = phases.find(x.first);
        const std::string name = p == phases.end() ? x.first : p->second.first;
        auto at = std::find_if(out.begin(), out.end(),
                               [&](const std::pair<std::string, double>& o) { return o.first == name; });
        if (at == out.end()) out.emplace_back(name, x.second);
        else at->second += x.second;
    }
    return out;
}

// The list of cases known to deviate: id -> class and note.
struct Known {
    std::string cls, note;
};
inline std::map<std::string, Known> loadKnown(const std::string& path, std::string& error) {
    std::map<std::string, Known> out;
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return out;
    }
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string id;
        Known k;
        if (!(s >> id >> k.cls) || out.count(id) || std::string("ABCEFJO").find(k.cls) == std::string::npos ||
            k.cls.size() != 1) {
            error = path + ":" + std::to_string(n) + ": not an id and a class (A B C E F J O), or a repeated id: " + line;
            continue;
        }
        std::getline(s >> std::ws, k.note);
        out[id] = k;
    }
    return out;
}

inline std::string caseHead(const Family& f, int ions, int count, bool precise = false) {
    char b[200];
    std::snprintf(b, sizeof b, "report.txt\nCEA TABLE\n%5d%5d%5d\n1.\n298.\n.3\n0%d010000%s\n", int(f.codes.size()),
                  int(f.userLines.size()), count, ions, precise ? "1" : "");
    std::string s = b;
    for (int c : f.codes) {
        std::snprintf(b, sizeof b, "%5d", c);
        s += b;
    }
    s += "\n";
    for (const std::string& u : f.userLines) s += u + "\n";
    return s;
}

inline std::string caseLine(const RefCase& c) {
    char b[64];
    std::snprintf(b, sizeof b, "%12.6f%12.8f", c.pc / kCeaPsiPerAtm, c.pe / kCeaPsiPerAtm);
    std::string s = b;
    for (double w : c.weights) {
        std::snprintf(b, sizeof b, "%12.6f", w);
        s += b;
    }
    return s;
}

struct Deviation {
    std::string quantity;
    double ours = NAN, cea = NAN, rel = NAN;  // rel NaN: not a number, or a set
    std::string text;
};

struct Outcome {
    std::vector<Deviation> deviations;
    std::string suggested;  // class suggested for the list
};

inline bool within(double ours, double cea, const Tolerance& t) {
    if (!std::isfinite(ours)) return false;
    const double allowed = (t.relative ? t.value * std::fabs(cea) : t.value) + t.printed;
    return std::fabs(ours - cea) <= allowed;
}

// The same compound in another phase, accepted at a phase boundary within
// the temperature tolerance.
inline bool phaseNeighbour(const std::string& name, const std::vector<std::pair<std::string, double>>& other, double T,
                    const Tolerance& boundary, const std::map<std::string, Phase>& phases) {
    const auto a = phases.find(name);
    if (a == phases.end()) return false;
    for (const auto& o : other) {
        const auto b = phases.find(o.first);
        if (b == phases.end() || b->first == name || b->second.formula != a->second.formula) continue;
        for (double edge : {a->second.low, a->second.high, b->second.low, b->second.high})
            if (std::fabs(T - edge) <= boundary.value * T) return true;
    }
    return false;
}

inline std::string names(const std::vector<std::pair<std::string, double>>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ",") + x.first;
    return s.empty() ? "-" : s;
}

inline Outcome compare(const Family& f, const RefCase& ref, const reportcases::Case& got,
                const std::map<std::string, Phase>& phases) {
    Outcome o;
    auto check = [&](const std::string& q, double ours) {
        const auto v = ref.values.find(q);
        if (v == ref.values.end()) return;
        const Tolerance& t = f.tolerances.at(q);
        if (within(ours, v->second, t)) return;
        Deviation d;
        d.quantity = q;
        d.ours = ours;
        d.cea = v->second;
        d.rel = (ours - v->second) / v->second;
        char b[160];
        std::snprintf(b, sizeof b, "%s %.6g vs CEA %.6g (%+.2f %%, allowed %g %%)", q.c_str(), ours, v->second,
                      100 * d.rel, 100 * t.value);
        d.text = b;
        o.deviations.push_back(d);
    };
    if (!got.computed) {
        o.deviations.push_back({"computed", NAN, NAN, NAN, got.failure.empty() ? "not in the report" : got.failure});
        o.suggested = std::find(ref.weights.begin(), ref.weights.end(), 0.0) != ref.weights.end() ? "B"
                      : ref.ions                                                           ? "C"
                                                                                           : "O";
        return o;
    }
    using reportcases::token;
    // A search that says its result is not to be trusted deviates whatever
    // its figures: they agree by chance.
    for (const char* warning : {"DONT TRUST", "TSALT STOP"})
        if (got.text.find(warning) != std::string::npos)
            o.deviations.push_back({"warning", NAN, NAN, NAN, std::string("the report says ") + warning});
    // The chamber temperature by its column: above 5811 K the Fahrenheit
    // field beside it has no blank left ("5844.10060.").
    double chamberT = token(got.chamberLine, 0);
    for (const auto& f : reportcases::columns(got.stateHeader, got.chamberLine))
        if (f.first == "T(K)") chamberT = reportcases::field(f.second);
    check("chamber.T", chamberT);
    check("shifting.isp", token(got.shiftingLine, 0));
    check("shifting.exit.T", token(got.shiftingLine, -1));
    check("frozen.isp", token(got.frozenLine, 0));
    check("frozen.exit.T", token(got.frozenLine, -1));
    // The throat, where a family's tolerances name it (the precise method's).
    if (f.tolerances.count("shifting.cstar")) check("shifting.cstar", token(got.shiftingLine, 4));
    if (f.tolerances.count("shifting.throat.T")) check("shifting.throat.T", token(got.shiftingLine, 2));

    // Condensed species at the chamber, both ways.
    std::vector<std::pair<std::string, double>> ours;
    for (const auto& s : got.chamberSpecies)
        if (phases.count(s.first)) ours.emplace_back(s.first, s.second / got.chamberMoles);
    ours = byPhase(ours, phases);
    const std::vector<std::pair<std::string, double>> refCondensed = byPhase(ref.condensed, phases),
                                                      refExit = byPhase(ref.exitCondensed, phases);
    const Tolerance& trace = f.tolerances.at("condensed.trace");
    const Tolerance& boundary = f.tolerances.at("condensed.boundary");
    const double T = ref.values.at("chamber.T");
    std::string missing, extra;
    auto has = [](const std::vector<std::pair<std::string, double>>& v, const std::string& n) {
        return std::any_of(v.begin(), v.end(), [&](const std::pair<std::string, double>& x) { return x.first == n; });
    };
    for (const auto& c : refCondensed)
        if (!(c.second < trace.value) && !has(ours, c.first) && !phaseNeighbour(c.first, ours, T, boundary, phases))
            missing += " " + c.first;
    for (const auto& c : ours)
        if (!(c.second < trace.value) && !has(refCondensed, c.first) &&
            !phaseNeighbour(c.first, refCondensed, T, boundary, phases))
            extra += " " + c.first;
    // Amounts of the condensed species present in both.
    const Tolerance& amount = f.tolerances.at("condensed.amount");
    for (const auto& c : refCondensed)
        for (const auto& x : ours)
            if (x.first == c.first && !within(x.second, c.second, amount)) {
                Deviation d;
                d.quantity = "condensed.amount";
                d.ours = x.second;
                d.cea = c.second;
                d.rel = x.second - c.second;  // a difference of mole fractions
                char b[160];
                std::snprintf(b, sizeof b, "%s mole fraction %.4f vs CEA %.4f (allowed %g)", c.first.c_str(), x.second,
                              c.second, amount.value);
                d.text = b;
                o.deviations.push_back(d);
            }
    if (!missing.empty() || !extra.empty()) {
        Deviation d;
        d.quantity = "condensed";
        d.text = "condensed at the chamber: ours " + names(ours) + ", CEA " + names(refCondensed) +
                 (missing.empty() ? "" : "; missing" + missing) + (extra.empty() ? "" : "; extra" + extra);
        o.deviations.push_back(d);
    }
    if (o.deviations.empty()) return o;
    // Condensed species kept at the shifting exit that CEA does not have.
    std::vector<std::pair<std::string, double>> oursExit;
    for (const auto& s : got.exitSpecies)
        if (phases.count(s.first)) oursExit.emplace_back(s.first, s.second / got.exitMoles);
    oursExit = byPhase(oursExit, phases);
    const auto te = ref.values.find("shifting.exit.T");
    for (const auto& c : oursExit)
        if (te != ref.values.end() && !(c.second < trace.value) && !has(refExit, c.first) &&
            !phaseNeighbour(c.first, refExit, te->second, boundary, phases))
            extra += " exit:" + c.first;

    // A class for the list, from the symptoms (a suggestion to review).
    bool lowExit = false, exitOnly = true;
    for (const Deviation& d : o.deviations) {
        if (d.quantity.find("exit") != std::string::npos && d.cea < 298.15) lowExit = true;
        if (d.quantity.find("exit") == std::string::npos && d.quantity.find("isp") == std::string::npos)
            exitOnly = false;
    }
    const bool unknownSpecies = std::any_of(refCondensed.begin(), refCondensed.end(),
                                            [](const std::pair<std::string, double>& c) { return c.first[0] == '?'; });
    if (std::find(ref.weights.begin(), ref.weights.end(), 0.0) != ref.weights.end()) o.suggested = "B";
    else if (ref.ions) o.suggested = "C";
    else if (lowExit && exitOnly) o.suggested = "E";
    else if (!extra.empty()) o.suggested = "A";
    else if (unknownSpecies) o.suggested = "F";
    else if (refCondensed.size() >= 2 || refExit.size() >= 2) o.suggested = "J";
    else if (std::max(T, token(got.chamberLine, 0)) > 4000) o.suggested = "F";
    else o.suggested = "O";
    return o;
}

// The table's folder: TARVO_CEA_TABLE_DIR when set (a survey of another set
// of families, which holds no known list), else the committed table.
inline std::string tableDir() {
    const char* dirEnv = std::getenv("TARVO_CEA_TABLE_DIR");
    return dirEnv && *dirEnv ? dirEnv : std::string(TARVO_SOURCE_DIR) + "/tests/reference/cea_table";
}
inline bool surveying() {
    const char* dirEnv = std::getenv("TARVO_CEA_TABLE_DIR");
    return dirEnv && *dirEnv;
}

// The family files of `dir`, in name order.
inline std::vector<std::string> familyFiles(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".txt") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Every case of `f` as its family's run prints it, in the family's order:
// cases with and without ionised species go to separate runs (the option is
// per run).
inline std::vector<reportcases::Case> runFamily(const Family& f, bool precise = false) {
    std::vector<reportcases::Case> got(f.cases.size());
    for (int ions = 0; ions <= 1; ++ions) {
        std::vector<size_t> idx;
        std::vector<std::string> lines;
        for (size_t k = 0; k < f.cases.size(); ++k)
            if (f.cases[k].ions == ions) {
                idx.push_back(k);
                lines.push_back(caseLine(f.cases[k]));
            }
        if (idx.empty()) continue;
        const std::vector<reportcases::Case> r =
            reportcases::runCaseLines([&](int n) { return caseHead(f, ions, n, precise); }, lines);
        for (size_t j = 0; j < idx.size(); ++j) got[idx[j]] = r[j];
    }
    return got;
}

// A list of known deviations held both ways: a listed case that agrees and
// a deviating case not listed are failures, and so is a listed case the
// table does not hold (finish()). A survey holds no list; `lines` gathers
// every deviating case for printing.
struct KnownList {
    std::string path;
    bool survey = false;
    std::map<std::string, Known> known;
    std::string lines;

    // True when the case agrees.
    bool hold(const Family& f, const std::string& id, const Outcome& o) {
        std::string all;
        for (const Deviation& d : o.deviations) all += (all.empty() ? "" : "; ") + d.text;
        const auto listed = known.find(id);
        const bool agrees = o.deviations.empty();
        if (agrees) {
            if (listed != known.end()) ADD_FAILURE() << id << " agrees with CEA now: remove it from " << path;
        } else {
            const std::string cls = o.suggested.empty() ? "O" : o.suggested;
            char b[64];
            std::snprintf(b, sizeof b, "%-28s %s ", id.c_str(), cls.c_str());
            lines += b + all.substr(0, 220) + "\n";
            if (!survey && listed == known.end())
                ADD_FAILURE() << id << " deviates from CEA: " << all << "\n  in " << f.path
                              << "\n  (if the reason is known, list it in " << path << " as: " << id << " " << cls
                              << ")";
        }
        if (listed != known.end()) known.erase(listed);
        return agrees;
    }
    void finish() {
        for (const auto& k : known) ADD_FAILURE() << "listed case " << k.first << " is not in the table";
    }
};

}  // namespace ceatable
