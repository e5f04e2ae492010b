// The epochs an RTCM 3 stream's MSM messages make, on streams of header-only
// messages built here: the messages of one instant make one epoch whatever
// their bits and order say, a message of another instant closes the epoch
// before it, and GLONASS and BDS messages meet their instant on their own
// time scales at every hour of the week.
#include "rtcmstream/MsmEpochAssembly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rtcmstream/StreamEpochs.h"
#include "rtcmstream/StreamStart.h"
#include "rtcmstream/tests/MsmHeaders.h"

namespace {

using msmtest::Instant;
using msmtest::Message;
using msmtest::Spec;
using msmtest::Sys;
using rtcmstream::MsmEpoch;
using rtcmstream::StreamTime;

constexpr int64_t kWeekMs = rtcmstream::kWeekMs;
constexpr int kWeek = 2024;

int Leap18(int, double) { return 18; }
int Leap16(int, double) { return 16; }
// The reader of the tests decodes MSM4 of GPS, GLONASS, Galileo and BDS.
bool Msm4Only(int number) { return number == 1074 || number == 1084 || number == 1094 || number == 1124; }

std::span<const uint8_t> MessageOf(const Message& frame) {
    return std::span<const uint8_t>(frame).first(frame.size() - 3);
}

// The epochs of a stream dated from `start`.
std::vector<MsmEpoch> Assemble(const std::vector<Message>& stream, std::optional<StreamTime> start,
                               rtcmstream::LeapSecondsAt leapAt = &Leap18) {
    rtcmstream::MsmEpochAssembly assembly(start, leapAt, &Msm4Only);
    std::vector<MsmEpoch> epochs;
    for (const Message& m : stream)
        if (const std::optional<MsmEpoch> closed = assembly.Take(MessageOf(m)).closed) epochs.push_back(*closed);
    if (const std::optional<MsmEpoch> last = assembly.Finish()) epochs.push_back(*last);
    return epochs;
}

int64_t InWeek(int64_t ms) { return (ms % kWeekMs + kWeekMs) % kWeekMs; }

// The instants `count` epochs `stepMs` apart from `firstMs` (ms of week).
std::vector<int64_t> Instants(int64_t firstMs, int count, int64_t stepMs) {
    std::vector<int64_t> at;
    for (int i = 0; i < count; ++i) at.push_back(InWeek(firstMs + i * stepMs));
    return at;
}

void Append(std::vector<Message>& stream, const std::vector<Message>& more) {
    stream.insert(stream.end(), more.begin(), more.end());
}

// Epochs read as the instants given, each dated in `week` or after it
// once the week turned (an instant more than half a week before the one
// before it).
void ExpectEpochsAt(const std::vector<MsmEpoch>& epochs, const std::vector<int64_t>& instantsMs, int week) {
    ASSERT_EQ(epochs.size(), instantsMs.size());
    for (size_t i = 0; i < epochs.size(); ++i) {
        if (i > 0 && instantsMs[i - 1] - instantsMs[i] > kWeekMs / 2) ++week;
        EXPECT_EQ(epochs[i].secondOfWeek * 1000.0, static_cast<double>(instantsMs[i])) << i;
        EXPECT_EQ(epochs[i].week, week) << i;
        EXPECT_TRUE(epochs[i].decoded) << i;
    }
}

const std::vector<Spec> kFourSystems = {{Sys::Gps}, {Sys::Glonass}, {Sys::Galileo}, {Sys::Bds}};

TEST(MsmEpochAssembly, TheMessagesOfAnInstantMakeOneEpochWhateverTheirBitsAndOrder) {
    // The drone's 5 Hz instants from 04:28:07.6 on Wednesday, GPS week 2024.
    const std::vector<int64_t> at = Instants(275287600, 5, 200);
    enum class Bits { AsSent, AllClear, AllSetButTheStreamsLast, AllSet };
    const struct {
        Bits bits;
        size_t epochs;
    } patterns[] = {
        {Bits::AsSent, 5}, {Bits::AllClear, 5}, {Bits::AllSetButTheStreamsLast, 5},
        // Every message announces more: the last epoch is never closed.
        {Bits::AllSet, 4},
    };
    std::vector<Spec> order = kFourSystems;
    std::sort(order.begin(), order.end(), [](Spec a, Spec b) { return a.system < b.system; });
    do {
        for (const auto& p : patterns) {
            std::vector<Message> stream;
            for (size_t e = 0; e < at.size(); ++e)
                for (size_t k = 0; k < order.size(); ++k) {
                    const bool last = k + 1 == order.size();
                    const bool streamsLast = last && e + 1 == at.size();
                    const bool more = p.bits == Bits::AsSent                    ? !last
                                      : p.bits == Bits::AllClear                ? false
                                      : p.bits == Bits::AllSetButTheStreamsLast ? !streamsLast
                                                                                : true;
                    stream.push_back(Instant{at[e]}.Of(order[k], more));
                }
            SCOPED_TRACE("order " + std::to_string(int(order[0].system)) + std::to_string(int(order[1].system)) +
                         std::to_string(int(order[2].system)) + std::to_string(int(order[3].system)) +
                         ", bits " + std::to_string(int(p.bits)));
            ExpectEpochsAt(Assemble(stream, StreamTime{kWeek, 275287.6}),
                           std::vector<int64_t>(at.begin(), at.begin() + std::ptrdiff_t(p.epochs)), kWeek);
        }
    } while (std::next_permutation(order.begin(), order.end(),
                                   [](Spec a, Spec b) { return a.system < b.system; }));
}

TEST(MsmEpochAssembly, AMessageOfAnotherInstantClosesTheEpochBeforeIt) {
    const std::vector<int64_t> at = Instants(275287600, 3, 200);
    std::vector<Message> once;
    for (const int64_t t : at) Append(once, msmtest::EpochOf(Instant{t}, kFourSystems));
    const StreamTime start{kWeek, 275287.6};

    // The stream joined to itself, its last epoch without its closing
    // message: that epoch ends where the copy begins, mixing nothing.
    std::vector<Message> joined(once.begin(), once.end() - 1);
    Append(joined, once);
    ExpectEpochsAt(Assemble(joined, start), {at[0], at[1], at[2], at[0], at[1], at[2]}, kWeek);
    rtcmstream::StreamEpochScan scan(start, &Leap18, &Msm4Only);
    for (const Message& m : joined) scan.Take(MessageOf(m));
    const rtcmstream::StreamEpochs epochs = scan.Finish();
    EXPECT_EQ(epochs.onLine, (std::vector<bool>{true, true, true, false, false, false}));
    EXPECT_EQ(epochs.Dropped(), 3u) << "what is dropped is counted as epochs";

    // Every message sent twice: the copies join their epoch.
    std::vector<Message> twice;
    for (const Message& m : once) twice.insert(twice.end(), {m, m});
    ExpectEpochsAt(Assemble(twice, start), at, kWeek);

    // A GPS message whose bit announces more, followed by the next
    // instant's: two epochs.
    ExpectEpochsAt(Assemble({Instant{at[0]}.Of({Sys::Gps}, true), Instant{at[1]}.Of({Sys::Gps}, false)}, start),
                   {at[0], at[1]}, kWeek);
}

TEST(MsmEpochAssembly, AnEpochCutAtTheStreamsEndStandsWhereABitClosedIt) {
    const Instant at{345600000};
    const StreamTime start{kWeek, 345600.0};
    EXPECT_TRUE(Assemble({at.Of({Sys::Gps}, true), at.Of({Sys::Glonass}, true)}, start).empty());
    EXPECT_EQ(Assemble({at.Of({Sys::Gps}, false), at.Of({Sys::Glonass}, true)}, start).size(), 1u);
}

TEST(MsmEpochAssembly, BdsLiesFourteenSecondsBehindGpsTime) {
    const StreamTime start{kWeek, 604798.0};
    // BDS alone, across the GPS week's turn: BDT 604784 s is GPS 604798 s,
    // BDT 604786 s the next week's second 0.
    const std::vector<int64_t> turn = Instants(604798000, 4, 1000);
    std::vector<Message> alone;
    for (const int64_t t : turn) alone.push_back(Instant{t}.Of({Sys::Bds}, false));
    ExpectEpochsAt(Assemble(alone, start), turn, kWeek);

    // BDS first, then GPS, in each instant.
    std::vector<Message> bdsFirst;
    for (const int64_t t : turn) Append(bdsFirst, msmtest::EpochOf(Instant{t}, {{Sys::Bds}, {Sys::Gps}}));
    ExpectEpochsAt(Assemble(bdsFirst, start), turn, kWeek);

    // A station that sends BDS on GPS time (GMSD in 2012), first with the
    // other systems, then alone: its BDS-only epochs keep its own second.
    std::vector<Message> onGpsTime;
    for (size_t i = 0; i < turn.size(); ++i) {
        const Instant at{turn[i], 18, true};
        Append(onGpsTime, i < 2 ? msmtest::EpochOf(at, {{Sys::Gps}, {Sys::Glonass}, {Sys::Qzss, 7}, {Sys::Bds}})
                                : msmtest::EpochOf(at, {{Sys::Bds}}));
    }
    ExpectEpochsAt(Assemble(onGpsTime, start), turn, kWeek);
}

// Three epochs a second apart from each starting instant, in three
// shapes: GLONASS alone, GLONASS last behind BDS, GLONASS first before GPS
// and Galileo. On GPS Saturday after 21:00 Moscow is on Sunday, its day 0.
TEST(MsmEpochAssembly, GlonassReadsAtEveryHourOfTheWeek) {
    const std::vector<std::vector<Spec>> shapes = {
        {{Sys::Glonass}}, {{Sys::Bds}, {Sys::Glonass}}, {{Sys::Glonass}, {Sys::Gps}, {Sys::Galileo}}};
    std::vector<int64_t> starts;
    for (int64_t hour = 0; hour < 168; ++hour)
        for (const int64_t s : {int64_t{0}, int64_t{1800}, int64_t{3599}}) starts.push_back((hour * 3600 + s) * 1000);
    starts.push_back(kWeekMs - 1000);  // the week's last second
    for (const int64_t first : starts)
        for (size_t shape = 0; shape < shapes.size(); ++shape) {
            SCOPED_TRACE("from " + std::to_string(first) + " ms of the week, shape " + std::to_string(shape));
            const std::vector<int64_t> at = Instants(first, 3, 1000);
            std::vector<Message> stream;
            for (const int64_t t : at) Append(stream, msmtest::EpochOf(Instant{t}, shapes[shape]));
            ExpectEpochsAt(Assemble(stream, StreamTime{kWeek, first / 1000.0}), at, kWeek);
            if (::testing::Test::HasFailure()) return;
        }
}

TEST(MsmEpochAssembly, AnUnknownGlonassDayIsTheDayNearestTheStream) {
    for (int day = 0; day < 7; ++day) {
        SCOPED_TRACE("GPS day " + std::to_string(day));
        // 21:30 GPS time, when Moscow's day is already the next.
        const std::vector<int64_t> at = Instants(day * rtcmstream::kDayMs + 77400000, 3, 1000);
        std::vector<Message> alone, behindGps;
        for (const int64_t t : at) {
            const Instant unknownDay{t, 18, false, true};
            alone.push_back(unknownDay.Of({Sys::Glonass}, false));
            Append(behindGps, msmtest::EpochOf(unknownDay, {{Sys::Gps}, {Sys::Glonass}}));
        }
        const StreamTime start{kWeek, at[0] / 1000.0};
        ExpectEpochsAt(Assemble(alone, start), at, kWeek);
        ExpectEpochsAt(Assemble(behindGps, start), at, kWeek);
    }
}

// GLONASS times moved to GPS time with leap seconds other than the
// sender's (RTKLIB's str2str writes 2012's GLONASS times with 2017's 18 s,
// and a stream nothing dates yet takes 18 s): where the bit announces the
// GLONASS message as part of an epoch, the whole seconds between them are
// the stream's, and it joins its instant.
TEST(MsmEpochAssembly, GlonassTakenWithOtherLeapSecondsJoinsTheInstantItsBitAnnounces) {
    const std::vector<int64_t> at = Instants(604798000, 4, 1000);
    std::vector<Message> stream;
    for (const int64_t t : at) Append(stream, msmtest::EpochOf(Instant{t, 18}, kFourSystems));
    ExpectEpochsAt(Assemble(stream, StreamTime{1710, 604798.0}, &Leap16), at, 1710);
    // Taken with the right leap seconds, GLONASS first: the same.
    std::vector<Message> glonassFirst;
    for (const int64_t t : at)
        Append(glonassFirst, msmtest::EpochOf(Instant{t, 16}, {{Sys::Glonass}, {Sys::Gps}, {Sys::Bds}}));
    ExpectEpochsAt(Assemble(glonassFirst, StreamTime{1710, 604798.0}, &Leap16), at, 1710);

    // A second apart and nothing announcing them as one, a GPS epoch and
    // the next instant's GLONASS message are two instants.
    const std::vector<Message> apart = {Instant{at[0], 16}.Of({Sys::Gps}, false),
                                        Instant{at[1], 16}.Of({Sys::Glonass}, true),
                                        Instant{at[1], 16}.Of({Sys::Gps}, false)};
    ExpectEpochsAt(Assemble(apart, StreamTime{1710, 604798.0}, &Leap16), {at[0], at[1]}, 1710);
}

TEST(MsmEpochAssembly, EpochsOfMessagesTheReaderDoesNotDecodeTakePartInTheLineOnly) {
    // MSM4 instants at 0, 1 and 2 s, then an MSM7 epoch at 1 s and one at
    // 3 s: neither is delivered, and the one that goes back is no dropped
    // epoch of the reader's.
    const std::vector<int64_t> at = Instants(3600000, 4, 1000);
    std::vector<Message> stream;
    for (int i = 0; i < 3; ++i) Append(stream, msmtest::EpochOf(Instant{at[i]}, {{Sys::Gps}, {Sys::Glonass}}));
    Append(stream, msmtest::EpochOf(Instant{at[1]}, {{Sys::Gps, 7}}));
    Append(stream, msmtest::EpochOf(Instant{at[3]}, {{Sys::Qzss, 4}, {Sys::Gps, 7}}));
    rtcmstream::StreamEpochScan scan(StreamTime{kWeek, 3600.0}, &Leap18, &Msm4Only);
    for (const Message& m : stream) scan.Take(MessageOf(m));
    const rtcmstream::StreamEpochs epochs = scan.Finish();
    ExpectEpochsAt(epochs.decoded, {at[0], at[1], at[2]}, kWeek);
    EXPECT_EQ(epochs.onLine, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(epochs.Dropped(), 0u);
}


// A stream of instants a second apart, each message with its instant.
struct Sent {
    Message message;
    int64_t instantMs;
};
using Shape = std::function<std::vector<Message>(size_t epoch, int64_t instantMs)>;
std::vector<Sent> StreamOf(const std::vector<int64_t>& at, const Shape& shape) {
    std::vector<Sent> stream;
    for (size_t e = 0; e < at.size(); ++e)
        for (Message& m : shape(e, at[e])) stream.push_back({std::move(m), at[e]});
    return stream;
}

// Reads a stream as the readers do: a first pass finds where it starts and
// its time scales, and the pass that reads it starts from them, dated in
// `week` with `leapAt`. Each message's epoch, as the instant that epoch
// stands for (-1 for a message left out or of an epoch that never closed).
std::vector<int64_t> EpochOfEachMessage(const std::vector<Sent>& stream, int week, rtcmstream::LeapSecondsAt leapAt) {
    rtcmstream::StreamStart first(&Msm4Only);
    for (const Sent& s : stream) first.Take(MessageOf(s.message));
    const rtcmstream::StreamStart::Start found = first.Find(kWeek);
    rtcmstream::MsmEpochAssembly assembly(StreamTime{week, found.second}, leapAt, &Msm4Only, found.scales);
    std::vector<int64_t> instants(stream.size(), -1);
    std::vector<size_t> open;  // the messages of the open epoch
    auto closeAt = [&](int64_t ms) {
        for (const size_t i : open) instants[i] = ms;
        open.clear();
    };
    for (size_t i = 0; i < stream.size(); ++i) {
        const rtcmstream::MsmEpochAssembly::Step step = assembly.Take(MessageOf(stream[i].message));
        if (step.leftOut) closeAt(-1);
        if (step.closed) closeAt(std::llround(step.closed->secondOfWeek * 1000.0));
        if (step.inEpoch) open.push_back(i);
    }
    const std::optional<MsmEpoch> last = assembly.Finish();
    closeAt(last ? std::llround(last->secondOfWeek * 1000.0) : -1);
    return instants;
}

// The messages (of those that reached the stream) that joined an epoch
// other than their instant's.
std::vector<size_t> Misjoined(const std::vector<Sent>& stream, const std::vector<int64_t>& epochOf) {
    std::vector<size_t> wrong;
    for (size_t i = 0; i < stream.size(); ++i)
        if (epochOf[i] != stream[i].instantMs) wrong.push_back(i);
    return wrong;
}

// Frames lost after the first GPS message of the stream's first epoch, or
// of a later one, whatever message comes first after the loss, a second
// later or 14 s later (where a BDS message on BDT meets the GPS message's
// instant as if sent on GPS time): the
// stream's GLONASS offset (a sender on its date's 16 leap seconds, or on
// 2017's 18 for data of 2012) and BDS scale (BDT, or GPS time) are what
// its other epochs show, and every message that reached the stream joins
// its own instant. (The offset learned at the first meeting after the loss
// held for the whole stream: every later GLONASS message a second or more
// off its instant, or BDS on the wrong scale.)
TEST(MsmEpochAssembly, FramesLostAnywhereCostOnlyTheirEpochs) {
    const std::vector<int64_t> at = Instants(604770000, 60, 1000);  // across the week's turn
    const std::vector<std::vector<Spec>> orders = {
        {{Sys::Gps}, {Sys::Glonass}, {Sys::Galileo}, {Sys::Bds}},
        {{Sys::Gps}, {Sys::Bds}, {Sys::Galileo}, {Sys::Glonass}},
        {{Sys::Gps}, {Sys::Qzss, 7}, {Sys::Glonass}, {Sys::Bds}},
    };
    for (const int senderLeap : {16, 18})
        for (const bool bdsOnGpsTime : {false, true})
            for (size_t order = 0; order < orders.size(); ++order) {
                const std::vector<Sent> whole = StreamOf(at, [&](size_t, int64_t t) {
                    return msmtest::EpochOf(Instant{t, senderLeap, bdsOnGpsTime}, orders[order]);
                });
                for (const size_t epoch : {size_t{0}, size_t{1}, size_t{39}})
                    for (const size_t lost : {1, 2, 3, 4, 5, 6, 7, 8, 9, 53, 54, 55, 56, 57, 58, 59, 60}) {
                        SCOPED_TRACE("leap " + std::to_string(senderLeap) + (bdsOnGpsTime ? ", BDS on GPS time" : "") +
                                     ", order " + std::to_string(order) + ", " + std::to_string(lost) +
                                     " lost after the GPS message of epoch " + std::to_string(epoch));
                        std::vector<Sent> damaged = whole;
                        const auto from = damaged.begin() + std::ptrdiff_t(epoch * orders[order].size() + 1);
                        damaged.erase(from, from + std::ptrdiff_t(lost));
                        const std::vector<size_t> wrong =
                            Misjoined(damaged, EpochOfEachMessage(damaged, 1709, &Leap16));
                        EXPECT_TRUE(wrong.empty()) << wrong.size() << " messages off their instant, the first "
                                                   << wrong.front();
                        if (::testing::Test::HasFailure()) return;
                    }
            }
}

// Bursts of 4 to 10 damaged instants, every other instant losing all
// after its first message up to and with the next instant's first
// (GLONASS first: its GLONASS message meets the next instant's GPS message,
// which looks like GLONASS a second behind; GPS first: a second ahead), at
// the stream's start and in its middle, in streams of 60 and of 26 instants
// (a burst of 12 leaves the last 2 undamaged), GLONASS sent with our 18
// leap seconds or with 16 (2 s off, as GMSD's), and in the 60-instant
// stream with 17 or 19 too: every message that reached the stream joins its
// own instant. (From five on the damage set the offset, and the undamaged
// instants after it lost their GLONASS.) Not kept yet: a stream whose
// GLONASS lies a whole second off ours, where the loss cancels that second
// (GLONASS first at 17 s, GPS first at 19 s) and damaged meetings outnumber
// the undamaged (the 26-instant stream from nine on): before anything is
// taken, a meeting on our leap seconds is taken as sure.
TEST(MsmEpochAssembly, BurstsOfDamagedInstantsCostOnlyTheirEpochs) {
    const std::vector<std::vector<Spec>> orders = {{{Sys::Glonass}, {Sys::Gps}, {Sys::Galileo}, {Sys::Bds}},
                                                   kFourSystems};
    for (const int instants : {60, 26})
        for (const int senderLeap : {18, 16, 17, 19})
            for (const std::vector<Spec>& order : orders) {
                const std::vector<int64_t> at = Instants(3600000, instants, 1000);
                const std::vector<Sent> whole = StreamOf(
                    at, [&](size_t, int64_t t) { return msmtest::EpochOf(Instant{t, senderLeap}, order); });
                for (const size_t from : {size_t{0}, size_t{20}})
                    for (const size_t burst : {4, 5, 6, 7, 8, 9, 10, 12}) {
                        if (from + 2 * burst > at.size()) continue;
                        if (instants < 60 && (senderLeap == 17 || senderLeap == 19)) continue;
                        SCOPED_TRACE(std::to_string(instants) + " instants, leap " + std::to_string(senderLeap) +
                                     (order[0].system == Sys::Glonass ? ", GLONASS first, " : ", GPS first, ") +
                                     std::to_string(burst) + " damaged from instant " + std::to_string(from));
                        std::vector<Sent> damaged;
                        for (size_t i = 0; i < whole.size(); ++i) {
                            const size_t instant = i / order.size(), k = i % order.size();
                            const bool inBurst = instant >= from && instant < from + 2 * burst;
                            const bool struck = inBurst && (instant - from) % 2 == 0;
                            const bool after = inBurst && (instant - from) % 2 == 1;
                            if (!(struck && k > 0) && !(after && k == 0)) damaged.push_back(whole[i]);
                        }
                        const std::vector<size_t> wrong =
                            Misjoined(damaged, EpochOfEachMessage(damaged, kWeek, &Leap18));
                        EXPECT_TRUE(wrong.empty()) << wrong.size() << " messages off their instant, the first "
                                                   << wrong.front();
                    }
            }
}

// A sender whose GLONASS offset changes inside the stream (its leap seconds
// taken a second later, or earlier, from its 41st epoch on): the joins that
// keep failing take the new offset again after five epochs, and the rest of
// the stream reads whole. In the epochs between, the GLONASS messages that
// do not join their instant are left out, none written at another.
// (GLONASS first with its times a second behind is not here: each such
// message meets the epoch before it, which already holds GLONASS, and
// nothing shows the change.)
TEST(MsmEpochAssembly, AnOffsetIsTakenAgainWhenJoinsKeepFailing) {
    const std::vector<int64_t> at = Instants(3600000, 60, 1000);
    const std::vector<Spec> glonassFirst = {{Sys::Glonass}, {Sys::Gps}, {Sys::Galileo}, {Sys::Bds}};
    const struct {
        const std::vector<Spec>* order;
        int leapAfter;
    } changes[] = {{&kFourSystems, 19}, {&kFourSystems, 17}, {&glonassFirst, 17}};
    for (const auto& c : changes) {
        SCOPED_TRACE((c.order == &kFourSystems ? "GPS first" : "GLONASS first") + std::string(", leap 18 to ") +
                     std::to_string(c.leapAfter));
        const std::vector<Sent> stream = StreamOf(at, [&](size_t e, int64_t t) {
            return msmtest::EpochOf(Instant{t, e < 40 ? 18 : c.leapAfter}, *c.order);
        });
        const std::vector<int64_t> epochOf = EpochOfEachMessage(stream, kWeek, &Leap18);
        const std::vector<size_t> wrong = Misjoined(stream, epochOf);
        ASSERT_FALSE(wrong.empty());
        EXPECT_GE(wrong.front(), 40u * 4);
        EXPECT_LT(wrong.back(), (40u + rtcmstream::OffsetVote::kRetakeAfter) * 4);
        std::printf("[ figures  ] %s, leap 18 to %d: %zu GLONASS messages left out, from epoch %zu to %zu\n",
                    c.order == &kFourSystems ? "GPS first" : "GLONASS first", c.leapAfter, wrong.size(),
                    wrong.front() / 4 + 1, wrong.back() / 4 + 1);
        for (const size_t i : wrong) {
            EXPECT_EQ(epochOf[i], -1) << "message " << i << " written at another instant";
            EXPECT_EQ(rtcmstream::ReadMsmStamp(MessageOf(stream[i].message))->scale, rtcmstream::TimeScale::Glonass)
                << "message " << i << " left out";
        }
    }
}

// GLONASS messages of an unknown day first in each instant, read before
// anything dates the stream: the first instant's meet the GPS message after
// them at their time of day, so the stream reads its instants and no epoch
// of their own on Moscow's Sunday.
TEST(MsmEpochAssembly, GlonassOfAnUnknownDayFirstMeetsTheInstantAfterIt) {
    for (int day = 0; day < 7; ++day) {
        SCOPED_TRACE("GPS day " + std::to_string(day));
        const std::vector<int64_t> at = Instants(day * rtcmstream::kDayMs + 16087000, 3, 1000);
        std::vector<Message> stream;
        for (const int64_t t : at)
            Append(stream, msmtest::EpochOf(Instant{t, 18, false, true}, {{Sys::Glonass}, {Sys::Gps}, {Sys::Bds}}));
        const std::vector<MsmEpoch> epochs = Assemble(stream, std::nullopt);
        ExpectEpochsAt(epochs, at, 0);
        for (const MsmEpoch& e : epochs) EXPECT_FALSE(e.dayGuessed);
    }
    // Alone, nothing tells the day: Moscow's Sunday, said to be a guess.
    const std::vector<int64_t> wednesday = Instants(3 * rtcmstream::kDayMs + 16087000, 3, 1000);
    std::vector<Message> alone;
    for (const int64_t t : wednesday) alone.push_back(Instant{t, 18, false, true}.Of({Sys::Glonass}, false));
    const std::vector<MsmEpoch> epochs = Assemble(alone, std::nullopt);
    ASSERT_EQ(epochs.size(), 3u);
    for (size_t i = 0; i < epochs.size(); ++i) {
        EXPECT_EQ(std::llround(epochs[i].secondOfWeek * 1000.0), wednesday[i] - 3 * rtcmstream::kDayMs);
        EXPECT_TRUE(epochs[i].dayGuessed);
    }
}

}  // namespace
