// The ionosphere model's update request between base epochs. A base epoch
// asks for an update; the rover epochs that follow run it once a second.
// A satellite's values enter the fit only once they have run 3 s, so the
// first base epoch of a run cannot be fitted at its own time: the request
// stays for the rover epochs after it, and the model (which the ambiguity
// search waits for) is there 3 s after the start, whatever the base's
// rate. Dropped there, the next request would come only with the next base
// epoch, 10 or 30 s later, the rover epochs between floating metres off.
// With four satellites or fewer holding current values no later rover
// epoch can fit: the request ends, and the base epoch that brings more
// asks again.
#include "engine/SatModel.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
namespace iono_model_request {

using kinra::CSatModel;
using kinra::Vec3;

constexpr double kPi = 3.14159265358979323846;
const Vec3 kBase{-3749943.5172, 3683398.2394, 3600629.5295};
// The base epoch, seconds of the week.
constexpr double kBaseEpochS = 200.0;

// A model whose base epoch at kBaseEpochS brought the first values of
// `satellites` GPS satellites, all high enough for the fit, and asked for
// an update.
std::unique_ptr<CSatModel> AfterFirstBaseEpoch(int satellites)
{
    auto m = std::make_unique<CSatModel>();
    m->FullReset(nullptr);
    m->SetBasePosition(0.0, kBase.x, kBase.y, kBase.z);
    const double d = kPi / 180.0;
    for (int slot = 0; slot < satellites; ++slot) {
        const double el = (30.0 + 10.0 * slot) * d;
        m->StoreGeometry(slot, 0, el, 1.2 * slot, el, 1.2 * slot);
        m->History().Update(slot, slot + 1, static_cast<int>(kBaseEpochS * 1000.0), 3.0 + 0.2 * slot, 0.0);
    }
    m->RequestUpdate();
    return m;
}

TEST(IonoModelRequest, StaysUntilTheFirstBaseValuesHaveRunLongEnough)
{
    auto m = AfterFirstBaseEpoch(6);
    // Rover epochs every second, no further base epoch.
    for (const double t : {kBaseEpochS, kBaseEpochS + 1.0, kBaseEpochS + 2.0}) {
        SCOPED_TRACE(testing::Message() << t - kBaseEpochS << " s after the base epoch");
        EXPECT_EQ(m->UpdateIonoModel(t, nullptr), 0);
        EXPECT_TRUE(m->IsUpdateRequested());
        EXPECT_EQ(m->GetValue2952(), 0);
    }
    EXPECT_EQ(m->UpdateIonoModel(kBaseEpochS + 3.0, nullptr), 6);
    EXPECT_FALSE(m->IsUpdateRequested());
    EXPECT_EQ(m->GetValue2952(), 1);
}

TEST(IonoModelRequest, EndsWhenTooFewSatellitesHoldValues)
{
    auto m = AfterFirstBaseEpoch(4);
    EXPECT_EQ(m->UpdateIonoModel(kBaseEpochS + 3.0, nullptr), 0);
    EXPECT_FALSE(m->IsUpdateRequested());
    EXPECT_EQ(m->UpdateIonoModel(kBaseEpochS + 4.0, nullptr), 0);
    EXPECT_EQ(m->GetValue2952(), 0);
}

}  // namespace iono_model_request
}  // namespace
