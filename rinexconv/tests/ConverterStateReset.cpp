// The converter's parameters, header flag and ionosphere stores are
// process-wide by design.
// ctest runs every test in a process of its own; this listener gives the
// same fresh state when the whole test program runs in one process.
#include <gtest/gtest.h>

#include "api/GlobalParam.h"
#include "nav/NavRecords.h"
#include "obs/EpochControl.h"

namespace {

class ConverterStateReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        obsmill::ResetGlobalParam();
        obsmill::SetHeaderPending(false);
        obsmill::ResetIonoStores();
    }
};

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ConverterStateReset);
    return true;
}();

}  // namespace
