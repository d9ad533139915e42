// NASA CEA reference tables (tests/reference/*.txt, made by
// tools/cea_reference.py) for the comparison tests.
//
// A file has one record per line: "source ...", "condition NAME VALUE",
// "ingredient CODE WEIGHT NAME", "tolerance KEY-PREFIX rel|abs VALUE WHY",
// "value KEY VALUE UNIT [NOTE]"; lines starting with '#' are comments.
// The tolerance of a key is the one with the longest matching prefix.
//
//   CeaReference ref;
//   ASSERT_TRUE(loadCeaReference(ceaReferencePath("lox_lh2_1000psia"), ref)) << ref.error;
//   EXPECT_TRUE(agreesWithCea(ref, "chamber.T", tk));
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct CeaReference {
    struct Ingredient {
        int code;
        double weight;  // grams in the case line
        std::string name;
    };
    struct Tolerance {
        std::string prefix;
        bool relative;
        double value;
        std::string why;
    };
    std::string path, error;
    std::vector<std::pair<std::string, double>> conditions;  // pc_psia, pe_psia, ions
    std::vector<Ingredient> ingredients;
    std::vector<Tolerance> tolerances;
    std::vector<std::pair<std::string, double>> values;  // in file order

    const double* find(const std::string& key) const {
        for (const auto& v : values)
            if (v.first == key) return &v.second;
        return nullptr;
    }
    double condition(const std::string& name) const {
        for (const auto& c : conditions)
            if (c.first == name) return c.second;
        return std::nan("");
    }
    const Tolerance* toleranceOf(const std::string& key) const {
        const Tolerance* best = nullptr;
        for (const auto& t : tolerances)
            if (key.compare(0, t.prefix.size(), t.prefix) == 0 && (!best || t.prefix.size() > best->prefix.size()))
                best = &t;
        return best;
    }
    // Keys that start with `prefix`, in file order (e.g. "chamber.x.").
    std::vector<std::string> keys(const std::string& prefix) const {
        std::vector<std::string> k;
        for (const auto& v : values)
            if (v.first.compare(0, prefix.size(), prefix) == 0) k.push_back(v.first);
        return k;
    }
};

// The reference set: seven propellants of the bundled database, each at
// 1000 and 300 psia chamber pressure.
inline constexpr const char* kCeaReferenceSet[] = {
    "lox_lh2_1000psia",    "lox_lh2_300psia",    "lox_rp1_1000psia",      "lox_rp1_300psia",
    "n2o4_mmh_1000psia",   "n2o4_mmh_300psia",   "ap_htpb_1000psia",      "ap_htpb_300psia",
    "ap_al_htpb_1000psia", "ap_al_htpb_300psia", "kno3_sucrose_1000psia", "kno3_sucrose_300psia",
    "nc_ng_1000psia",      "nc_ng_300psia",
};

inline std::string ceaReferencePath(const std::string& stem) {
    return std::string(TARVO_SOURCE_DIR) + "/tests/reference/" + stem + ".txt";
}

// Reads a reference file; false with `error` set when it cannot be read or a
// line is malformed.
inline bool loadCeaReference(const std::string& path, CeaReference& ref) {
    ref = CeaReference();
    ref.path = path;
    std::ifstream in(path);
    if (!in) {
        ref.error = "cannot open " + path;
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
        } else if (kind == "condition") {
            std::string name;
            double v;
            ok = bool(s >> name >> v);
            if (ok) ref.conditions.emplace_back(name, v);
        } else if (kind == "ingredient") {
            CeaReference::Ingredient i;
            ok = bool(s >> i.code >> i.weight);
            std::getline(s >> std::ws, i.name);
            if (ok) ref.ingredients.push_back(i);
        } else if (kind == "tolerance") {
            CeaReference::Tolerance t;
            std::string how;
            ok = bool(s >> t.prefix >> how >> t.value) && (how == "rel" || how == "abs");
            t.relative = how == "rel";
            std::getline(s >> std::ws, t.why);
            if (ok) ref.tolerances.push_back(t);
        } else if (kind == "value") {
            std::string key;
            double v;
            ok = bool(s >> key >> v);
            if (ok) ref.values.emplace_back(key, v);
        } else {
            ok = false;
        }
        if (!ok) {
            ref.error = path + ":" + std::to_string(n) + ": cannot read: " + line;
            return false;
        }
    }
    return true;
}

// `actual` against the reference value of `key`, within the key's tolerance.
inline ::testing::AssertionResult agreesWithCea(const CeaReference& ref, const std::string& key, double actual) {
    const double* want = ref.find(key);
    if (!want) return ::testing::AssertionFailure() << ref.path << ": no value " << key;
    const CeaReference::Tolerance* t = ref.toleranceOf(key);
    if (!t) return ::testing::AssertionFailure() << ref.path << ": no tolerance for " << key;
    const double allowed = t->relative ? t->value * std::fabs(*want) : t->value;
    if (std::fabs(actual - *want) <= allowed) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << key << ": " << actual << " against CEA's " << *want << " (allowed "
                                         << (t->relative ? "rel " : "abs ") << t->value << ": " << t->why << ") in "
                                         << ref.path;
}
