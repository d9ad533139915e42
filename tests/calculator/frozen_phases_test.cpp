// The frozen expansion of a propellant whose condensed products leave their
// data on the way: black powder (KNO3/graphite/sulfur) at 10000 psia, K2S
// and K2CO3 liquid in the chamber and below their melting points at the
// exit. CEA stops such an expansion. Here the chamber composition is
// carried as the method specifies: a basis species of the chamber
// equilibrium that no longer exists at the temperature hands its amount to
// the phase of the same compound that does (FIXBAS), any other condensed
// species stays, its functions continued below its data with the heat
// capacity at its lowest data point (GIBBS). Which of the two move depends
// on the basis the chamber ended with. tools/frozen_model.py gives the
// frozen exit of each model from NASA's own polynomials and CEA's chamber:
//   70/18/12 (K2S a basis species, K2CO3 not): K2S follows 684.95 K,
//     141.70 s; both kept 654.36 K, 139.74 s; both follow 693.00 K, 142.53 s;
//   75/15/10 (both basis species): both follow 1134.69 K, 154.67 s; both
//     kept 1061.01 K, 154.19 s; K2S follows 1080.66 K, 154.39 s.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "case_run.h"

TEST(FrozenPhases, BlackPowderFollowsTheSpecifiedFrozenModel) {
    struct Row {
        const char* what;
        std::vector<double> weights;
        double exitT, isp;  // the specified model from NASA's data
    } rows[] = {{"70/18/12", {70.0, 18.0, 12.0}, 684.95, 141.70}, {"75/15/10", {75.0, 15.0, 10.0}, 1134.69, 154.67}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        char text[400];
        std::snprintf(text, sizeof text,
                      "r.txt\nBLACK POWDER\n    3    0    1\n1.\n298.\n.3\n000000000\n    7  104  105\n"
                      "%12.6f%12.6f%12.6f%12.6f%12.6f\n",
                      10000.0, 14.7, row.weights[0], row.weights[1], row.weights[2]);
        const caserun::CaseRun r = caserun::runCases(text, "r.txt");
        ASSERT_EQ(r.status, 0);
        const PerformanceWork& W = r.S->perf;
        // The refitted data and single precision: 0.3 % of the temperature
        // (the models' exits lie 1.2 % apart or more) and 0.2 % of the impulse.
        EXPECT_NEAR(W.EXT[0], row.exitT, 0.003 * row.exitT);
        EXPECT_NEAR(W.ISP[0], row.isp, 0.002 * row.isp);
    }
}
