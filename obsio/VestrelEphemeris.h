// BeiDou navigation messages (message 412: the raw words of one satellite)
// into one broadcast ephemeris record, after the BeiDou open-service
// interface control document for B1I: D1 messages from subframes 1-3, D2
// messages (geostationary satellites) from pages 1-10 of subframe 1.
#pragma once

#include <cstdint>
#include <span>

#include "Basaltdll.h"

inline constexpr int kBdsMessageWords = 100;

// x to the power n by repeated squaring; a negative n gives 1 / x^|n|.
double IntPow(double x, int n);

class CVestrelEphemeris {
public:
    CVestrelEphemeris();

    // Decodes the 100 words (30-bit navigation words in the low bits of
    // each) of a satellite with the given PRN. Always true: each message is
    // decoded whole, without a completeness test.
    bool Decode(tag_ServerEphemeris& eph, int prn, std::span<const uint32_t, kBdsMessageWords> words);

    // Body of message 412 to the record: false when the body is short.
    bool DecodeMessage(std::span<const uint8_t> body, tag_ServerEphemeris& eph);

    static bool IsGeostationary(int prn) { return (prn >= 1 && prn <= 5) || (prn >= 59 && prn <= 63); }

private:
    struct Elements;
    void DecodeD1(std::span<const uint32_t, kBdsMessageWords> words, Elements& el);
    void DecodeD2(std::span<const uint32_t, kBdsMessageWords> words, Elements& el);

    // The interface control document's value of pi, which all its angle
    // scales use.
    double m_pi;
    // Ionosphere set of the message being decoded.
    bool m_hasIonosphere = false;
    double m_alpha[4] = {};
    double m_beta[4] = {};
};
