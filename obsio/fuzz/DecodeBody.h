// Hands one message body to the decoder of its id, as the readers do.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/Satellites.h"
#include "obsio/EphemerisDecoders.h"
#include "obsio/EpochMessages.h"
#include "obsio/RangeDecoder.h"
#include "obsio/VestrelEphemeris.h"

inline void DecodeBodyById(uint16_t id, std::span<const uint8_t> body) {
    switch (id) {
        case kMsgGpsSubframes: {
            tag_ServerEphemeris eph{};
            if (DecodeGpsSubframes(body, eph)) (void)ExtendGpsWeek(eph.week, 2100);
            break;
        }
        case kMsgDecodedEphemeris: {
            tag_ServerEphemeris eph{};
            DecodeEphemeris71(body, eph);
            break;
        }
        case kMsgGalileoEphemeris: {
            tag_ServerEphemeris eph{};
            if (DecodeGalileoEphemeris(body, eph)) (void)GalileoWeekFromHeader(2100, 1000, eph.toc);
            break;
        }
        case kMsgGlonassEphemeris: {
            __M723DATA msg{};
            if (DecodeGlonassEphemeris(body, msg, &SatFrequencyTable::Instance())) {
                tag_TeshGloEphemeris eph{};
                M723ToGloEphemeris(msg, eph);
                GloEphemerisToM723(eph, msg);
            }
            break;
        }
        case kMsgGlonassStrings: {
            tag_TeshGloEphemeris eph{};
            DecodeGlonassStrings(body, eph, &SatFrequencyTable::Instance());
            break;
        }
        case kMsgBdsSubframes: {
            tag_ServerEphemeris eph{};
            CVestrelEphemeris().DecodeMessage(body, eph);
            break;
        }
        case kMsgBaseEpoch: {
            auto msg = std::make_unique<__M918MesTotal>();
            Decode918(body, *msg);
            break;
        }
        case kMsgRoverEpoch: {
            auto msg = std::make_unique<__M919MesTotal>();
            if (Decode919(body, *msg)) {
                auto epoch = std::make_unique<tag_StaticEpoch>();
                Convert919ToEpoch(*msg, *epoch);
            }
            break;
        }
        default:
            break;
    }
}
