// An RTCM 3 stream held as its epochs' MSM frames and the other frames
// between them, to reshape it as receivers, links and users shape streams:
// some systems only, moved in time, every multiple-message bit cleared, only
// the whole-second instants (a base logging at 1 Hz), frames lost. The
// drone's log of 24 October 2018 (5 Hz, GPS, GLONASS, Galileo and BDS) and
// GMSD's stream of 14 October 2012 in their MSM4 form are the streams the
// tests of both tools reshape.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "obsio/tests/support/RtcmStreamSupport.h"
#include "platform/testing/TestData.h"
#include "rinexconv/tests/Str2strSupport.h"
#include "rtcmstream/Frames.h"
#include "rtcmstream/MsmTime.h"

namespace rtcmframes {

using Bytes = std::vector<uint8_t>;

inline int Number(const Bytes& frame) { return static_cast<int>(rtcmtest::GetBits(frame, 24, 12)); }
inline bool IsMsm(const Bytes& frame) { return rtcmstream::MsmTimeScale(Number(frame)).has_value(); }
inline bool AnnouncesMore(const Bytes& frame) { return rtcmtest::GetBits(frame, 78, 1) != 0; }
inline Bytes WithBit(Bytes frame, bool more) {
    rtcmtest::SetBits(frame, 78, 1, more ? 1 : 0);
    rtcmtest::Reseal(frame, rtcmstream::Crc24q);
    return frame;
}
// The GPS millisecond of the week of an MSM frame's instant, its GLONASS
// time taken with `leapSeconds`.
inline int64_t InstantMs(const Bytes& frame, int leapSeconds) {
    const Bytes message(frame.begin(), frame.end() - 3);
    return rtcmstream::GpsMsOfWeek(*rtcmstream::ReadMsmStamp(message), leapSeconds);
}

struct EpochFrames {
    std::vector<Bytes> others;
    std::vector<size_t> othersBefore;  // epochs before each of `others`
    std::vector<std::vector<Bytes>> epochs;

    EpochFrames() = default;
    // The frames of a stream whose every epoch ends with a message that
    // clears the multiple-message bit (as str2str writes them); the other
    // frames (ephemerides, station) stay before the epoch they came before.
    explicit EpochFrames(const Bytes& bytes) {
        std::vector<Bytes> open;
        for (const Bytes& f : rtcmtest::SplitFrames(bytes, rtcmstream::Crc24q)) {
            if (!IsMsm(f)) {
                others.push_back(f);
                othersBefore.push_back(epochs.size());
                continue;
            }
            open.push_back(f);
            if (!AnnouncesMore(f)) epochs.push_back(std::move(open)), open.clear();
        }
    }
    Bytes Joined() const {
        Bytes bytes;
        size_t next = 0;
        for (size_t e = 0; e <= epochs.size(); ++e) {
            for (; next < others.size() && othersBefore[next] <= e; ++next)
                bytes.insert(bytes.end(), others[next].begin(), others[next].end());
            if (e == epochs.size()) break;
            for (const Bytes& f : epochs[e]) bytes.insert(bytes.end(), f.begin(), f.end());
        }
        return bytes;
    }
    // Each epoch's messages of the systems given (message numbers), in that
    // order, the bit set on all but the last.
    EpochFrames Only(const std::vector<int>& numbers) const {
        EpochFrames s = *this;
        for (auto& epoch : s.epochs) {
            std::vector<Bytes> kept;
            for (const int n : numbers)
                for (const Bytes& f : epoch)
                    if (Number(f) == n) kept.push_back(f);
            for (size_t i = 0; i < kept.size(); ++i) kept[i] = WithBit(kept[i], i + 1 < kept.size());
            epoch = kept;
        }
        return s;
    }
    // Every message and ephemeris `byMs` later (a multiple of 240 s, the
    // steps of the GPS and Galileo ephemerides' times).
    EpochFrames Moved(int64_t byMs) const {
        EpochFrames s = *this;
        for (auto& epoch : s.epochs)
            for (Bytes& f : epoch) f = rtcmtest::MsmFrameMovedMs(f, byMs, rtcmstream::Crc24q);
        for (Bytes& f : s.others) f = rtcmtest::ShiftedEphemerisFrame(f, int(byMs / 1000), rtcmstream::Crc24q);
        return s;
    }
    // The epochs of whole-second instants only, as a base logs at 1 Hz
    // (each epoch's instant is its first message's, GLONASS on GPS time with
    // `leapSeconds`); the other frames stay before the epoch they came
    // before, or the next one kept.
    EpochFrames WholeSeconds(int leapSeconds = 18) const {
        EpochFrames s;
        s.others = others;
        size_t next = 0;
        for (size_t e = 0; e <= epochs.size(); ++e) {
            for (; next < others.size() && othersBefore[next] <= e; ++next) s.othersBefore.push_back(s.epochs.size());
            if (e < epochs.size() && !epochs[e].empty() && InstantMs(epochs[e].front(), leapSeconds) % 1000 == 0)
                s.epochs.push_back(epochs[e]);
        }
        return s;
    }
    // The first `count` epochs and the other frames before their end.
    EpochFrames FirstEpochs(size_t count) const {
        EpochFrames s;
        s.epochs.assign(epochs.begin(), epochs.begin() + std::ptrdiff_t(std::min(count, epochs.size())));
        for (size_t i = 0; i < others.size(); ++i)
            if (othersBefore[i] < s.epochs.size()) {
                s.others.push_back(others[i]);
                s.othersBefore.push_back(othersBefore[i]);
            }
        return s;
    }
    // Without the frames other than MSM (no ephemerides, no station).
    EpochFrames MsmOnly() const {
        EpochFrames s;
        s.epochs = epochs;
        return s;
    }
    // Every GLONASS message with day of week 7, as senders that do not know
    // the day send them.
    EpochFrames GlonassDayUnknown() const {
        EpochFrames s = *this;
        for (auto& epoch : s.epochs)
            for (Bytes& f : epoch)
                if (Number(f) / 10 == 108) {
                    rtcmtest::SetBits(f, 48, 3, rtcmstream::kUnknownGlonassDay);
                    rtcmtest::Reseal(f, rtcmstream::Crc24q);
                }
        return s;
    }
    // `count` MSM frames lost after the first `kept` of epoch `e`, across
    // the epochs after it where they reach there, as a radio link loses a
    // stretch of a stream; the other frames stay.
    EpochFrames Lost(size_t e, size_t kept, size_t count) const {
        EpochFrames s = *this;
        for (size_t i = e; count > 0 && i < s.epochs.size(); ++i) {
            std::vector<Bytes>& epoch = s.epochs[i];
            const size_t from = i == e ? std::min(kept, epoch.size()) : 0;
            const size_t n = std::min(count, epoch.size() - from);
            epoch.erase(epoch.begin() + std::ptrdiff_t(from), epoch.begin() + std::ptrdiff_t(from + n));
            count -= n;
        }
        return s;
    }
};

// The system letter of an MSM frame's observations as RINEX names it ('G',
// 'R', 'E', 'C'); 0 for the others (QZSS, SBAS, NavIC).
inline char SystemLetter(const Bytes& frame) {
    switch (Number(frame) / 10) {
    case 107: return 'G';
    case 108: return 'R';
    case 109: return 'E';
    case 112: return 'C';
    default: return 0;
    }
}

// A recorded stream re-encoded as MSM4 with its own ephemerides, written as
// `name` into `folder` (RTKLIB's str2str makes it: the caller skips without
// it).
inline EpochFrames Msm4FormOf(const std::filesystem::path& folder, const std::filesystem::path& source,
                              const std::string& name) {
    return EpochFrames(rtcmtest::ReadFrameFile(
        str2str_test::Msm4StreamWithOwnEphemeridesOf(folder, source, name, rtcmstream::Crc24q)));
}
inline EpochFrames DroneMsm4Log(const std::filesystem::path& folder) {
    return Msm4FormOf(folder, vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin"), "drone.rtcm3");
}

}  // namespace rtcmframes
