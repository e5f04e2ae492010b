#include "core/MathErrors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The argument passes through a volatile so the call is made at run time.
double AcosOf(double x) {
    volatile double arg = x;
    return std::acos(arg);
}

class MathErrors : public ::testing::Test {
protected:
    void TearDown() override { SetMathErrorCheckFlag(false); }
};

TEST_F(MathErrors, DomainErrorGivesDefaultResultWhileFlagIsClear) {
    EXPECT_FALSE(MathErrorCheckFlag());
    ClearMathErrors();
    const double r = AcosOf(2.0);
    EXPECT_NO_THROW(CheckMathErrors());
    EXPECT_TRUE(std::isnan(r));
}

TEST_F(MathErrors, DomainErrorThrowsOneWhileFlagIsSet) {
    SetMathErrorCheckFlag(true);
    ClearMathErrors();
    (void)AcosOf(2.0);
    try {
        CheckMathErrors();
        FAIL() << "no exception";
    } catch (int code) {
        EXPECT_EQ(code, 1);
    }
    // a clean computation with the flag set throws nothing
    ClearMathErrors();
    EXPECT_DOUBLE_EQ(AcosOf(0.5), std::acos(0.5));
    EXPECT_NO_THROW(CheckMathErrors());
}

TEST_F(MathErrors, OnlyDomainErrorsAreHandled) {
    SetMathErrorCheckFlag(true);
    EXPECT_THROW(HandleMathError(MathErrorKind::Domain), int);
    for (MathErrorKind k : {MathErrorKind::Singularity, MathErrorKind::Overflow, MathErrorKind::Underflow,
                            MathErrorKind::TotalLoss, MathErrorKind::PartialLoss})
        EXPECT_EQ(HandleMathError(k), 0);
    SetMathErrorCheckFlag(false);
    EXPECT_EQ(HandleMathError(MathErrorKind::Domain), 1);
    volatile double big = 1e308;
    ClearMathErrors();
    const double inf = big * 10;
    EXPECT_NO_THROW(CheckMathErrors());
    EXPECT_TRUE(std::isinf(inf));
}

}  // namespace
