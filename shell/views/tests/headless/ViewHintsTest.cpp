/*
 * Compares what EffectOf returns for each listed hint and kind of view with a table written out by
 * hand. Each row gives one hint and its expected effect on seven kinds of view, and the loop adds
 * Report as an eighth, which must answer Nothing to every listed hint. A changed effect therefore
 * needs its cell changed here too.
 */
#include <gtest/gtest.h>

#include "shell/views/ViewHints.h"

using namespace views;

// Every hint the system sends against every kind of view.
TEST(ViewHints, HintByViewKindTable) {
    using K = ViewKind;
    using E = ViewEffect;
    // Rows are filled by position and all the effects share one type, so a swapped pair of columns
    // would still compile. Keep this order, the initialisers and the pairing in the loop in step.
    struct Row {
        int hint;
        E obs, vectors, baselines, stations, loops, route, map;
    };
    // Hints that look alike can differ in a few cells: 11 refills the observation file and station
    // lists, while 13 leaves both alone and otherwise acts the same. Hints 100, 53003 and 12345
    // expect Nothing in every column, which pins down that a hint can pass without any view
    // reacting.
    const Row rows[] = {
        {0, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::RefreshIfCurrentOnly},
        {9, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::SelectHighlight},
        {10, E::Refill, E::Refill, E::Refill, E::Refill, E::SearchLoopsRefill, E::Nothing, E::RefreshTwice},
        {11, E::Refill, E::Refill, E::Refill, E::Refill, E::SearchLoopsRefill, E::ForgetBaselineIfGone, E::Repaint},
        {13, E::Nothing, E::Refill, E::Refill, E::Nothing, E::SearchLoopsRefill, E::ForgetBaselineIfGone,
         E::Repaint},
        {24, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Refresh},
        {60, E::Nothing, E::Nothing, E::Nothing, E::RewriteAllRows, E::Nothing, E::Nothing, E::Repaint},
        {61, E::Nothing, E::Nothing, E::Nothing, E::RewriteAllRows, E::Nothing, E::Nothing, E::Repaint},
        {81, E::Nothing, E::Nothing, E::Nothing, E::Refill, E::Nothing, E::Nothing, E::Nothing},
        {82, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Repaint},
        {84, E::Refill, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::RecreateAndSearch, E::Nothing},
        {100, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing},
        {127, E::RewriteRow, E::RewriteRow, E::RewriteRow, E::RewriteRow, E::SearchLoopsRefill, E::Nothing,
         E::SelectHighlight},
        {131, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Refill, E::Nothing, E::Nothing},
        {50010, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Repaint},
        {50011, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::RecreateAndSearch, E::Nothing},
        {50060, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::TakeDisplayRecreate, E::Nothing},
        {50064, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::ShowBaseline, E::Nothing},
        {50190, E::RewriteRow, E::RewriteRow, E::RewriteRow, E::RewriteRow, E::RewriteRow, E::RecreateIfShown,
         E::Refresh},
        {51000, E::SelectRow, E::SelectRow, E::SelectRow, E::SelectRow, E::SelectRow, E::Nothing,
         E::SelectHighlightOrRefresh},
        {51001, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::SelectHighlight},
        {52000, E::RewriteRow, E::RewriteRow, E::RewriteRow, E::RewriteRow, E::RewriteRow, E::Nothing, E::Nothing},
        {53003, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing},
        {53004, E::Nothing, E::Nothing, E::Refill, E::Nothing, E::Nothing, E::RecreateIfShownObject, E::Repaint},
        {12345, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing, E::Nothing},
    };
    for (const Row& r : rows) {
        // Ties each column to its view kind; a column added to Row is not tested until it is
        // paired here.
        const std::pair<K, E> expected[] = {{K::ObsFiles, r.obs},   {K::Vectors, r.vectors}, {K::Baselines, r.baselines},
                                            {K::Stations, r.stations}, {K::Loops, r.loops}, {K::RouteList, r.route},
                                            {K::Map, r.map},        {K::Report, E::Nothing}};
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong cell,
        // each with its hint, view number and both effect names.
        for (const auto& [kind, effect] : expected)
            EXPECT_EQ(EffectOf(kind, r.hint), effect)
                << "hint " << r.hint << " view " << static_cast<int>(kind) << ": got "
                << EffectName(EffectOf(kind, r.hint)) << ", want " << EffectName(effect);
    }
}
