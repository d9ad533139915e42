// The committed CEA reference tables are complete and still name the
// database ingredients they were made from.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/reference/cea_reference.h"

namespace {

// Each stem is joined to each pressure below as "stem_pressure", so seven stems and two pressures
// name fourteen tables.
const char* const kStems[] = {
    "lox_lh2",  "lox_rp1",      "n2o4_mmh", "ap_htpb",
    "ap_al_htpb", "kno3_sucrose", "nc_ng",
};
// The text doubles as the expected chamber pressure: std::stod reads the leading digits and stops
// at "psia".
const char* const kPressures[] = {"1000psia", "300psia"};

// Name field (columns 10-39) of a database record, trailing blanks removed.
std::string databaseName(int code) {
    std::ifstream db(std::string(TARVO_SOURCE_DIR) + "/data/RIXCODED.DAF", std::ios::binary);
    char rec[81];
    // Codes count from 1 and records are 81 bytes, so code 1 starts at byte 0 and code 16 at byte
    // 1215.
    db.seekg(std::streamoff(81) * (code - 1));
    // A code below 1 or past the last whole record gives an empty name, which then fails the
    // comparison with a table's ingredient name.
    if (code < 1 || !db.read(rec, sizeof rec)) return "";
    std::string name(rec + 9, 30);
    // For an all-blank field npos + 1 wraps to 0, giving an empty name.
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

TEST(CeaReference, EveryTableIsCompleteAndMatchesTheDatabase) {
    const char* required[] = {"chamber.T", "chamber.h", "chamber.mw_mix", "fixedT.h", "shifting.isp",
                              "shifting.cstar", "shifting.ae_at", "shifting.throat.T", "shifting.throat.P",
                              "shifting.isp_vac_throat", "frozen.cstar", "nozzle.1.isp_vac", "nozzle.100.isp_opt"};
    for (const char* stem : kStems)
        for (const char* p : kPressures) {
            const std::string name = std::string(stem) + "_" + p;
            SCOPED_TRACE(name);
            CeaReference ref;
            ASSERT_TRUE(loadCeaReference(ceaReferencePath(name), ref)) << ref.error;
            EXPECT_EQ(ref.condition("pc_psia"), std::stod(p));
            EXPECT_EQ(ref.condition("pe_psia"), 14.7);
            ASSERT_FALSE(ref.ingredients.empty());
            for (const auto& i : ref.ingredients) EXPECT_EQ(databaseName(i.code), i.name) << "code " << i.code;
            for (const char* key : required) EXPECT_NE(ref.find(key), nullptr) << key;
            // A value whose key no tolerance line covers could not be compared, so it counts as an
            // incomplete table.
            for (const auto& v : ref.values) EXPECT_NE(ref.toleranceOf(v.first), nullptr) << v.first;
            double sum = 0;
            for (const std::string& k : ref.keys("chamber.x.")) sum += *ref.find(k);
            EXPECT_GT(sum, 0.5);  // the major species carry most of the mixture
            EXPECT_LE(sum, 1.0);
        }
}

TEST(CeaReference, ToleranceAndMalformedLines) {
    const std::string path = std::string(TARVO_BINARY_DIR) + "/cea_reference_fixture.txt";
    {
        // The inner scope closes the stream, so the text is on disk before the loader reads it.
        std::ofstream f(path);
        f << "# comment\ncondition pc_psia 1000\ningredient 16 6 LIQUID OXYGEN\n"
          << "tolerance chamber. rel 0.01 general\ntolerance chamber.h abs 0.5 exact input\n"
          << "value chamber.T 3000 K\nvalue chamber.h -100 cal/g\n";
    }
    CeaReference ref;
    ASSERT_TRUE(loadCeaReference(path, ref)) << ref.error;
    EXPECT_EQ(ref.ingredients.at(0).name, "LIQUID OXYGEN");
    // The general 1 % of 3000 K allows 30 K: 29 passes, 31 does not.
    EXPECT_TRUE(agreesWithCea(ref, "chamber.T", 3029.0));
    EXPECT_FALSE(agreesWithCea(ref, "chamber.T", 3031.0));
    EXPECT_TRUE(agreesWithCea(ref, "chamber.h", -100.4));   // the longer prefix wins
    // The general 1 % would allow about 1.0 and accept this value; only the absolute 0.5 rejects a
    // difference of 0.6.
    EXPECT_FALSE(agreesWithCea(ref, "chamber.h", -100.6));
    EXPECT_FALSE(agreesWithCea(ref, "shifting.isp", 300.0));  // no such value
    {
        std::ofstream f(path, std::ios::app);
        f << "value chamber.s many\n";
    }
    EXPECT_FALSE(loadCeaReference(path, ref));
    EXPECT_NE(ref.error.find(":8:"), std::string::npos) << ref.error;
    std::remove(path.c_str());
}

}  // namespace
