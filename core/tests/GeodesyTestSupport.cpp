// Every test starts from the start-up coordinate system, display forms and
// no installed projection, also when the whole program runs in one process.
#include <gtest/gtest.h>

#include "core/CoordSys.h"
#include "core/DisplayForms.h"

namespace {

class CGeodesyStateReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        ResetCurrentCoordSys();
        ResetDisplayForms();
        InstallGridProjection({});
    }
};

const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CGeodesyStateReset);
    return true;
}();

}  // namespace
