#include "nav/GalNavDecoder.h"

#include "nav/GpsNavDecoder.h"

namespace obsmill {

bool DecodeGalEphemeris(const RawFrame& frame, tag_GalNavEphemeris& r, int& complete) {
    if (!HasNavSync(frame)) return false;
    if (frame.messageId != 1122) return true;
    if (frame.bodyLength < int(sizeof(tag_GalNavEphemeris))) return false;
    const uint8_t* b = frame.Body();
    r.satellite = LeU32(b);
    r.fnavReceived = LeU32(b + 4);
    r.inavReceived = LeU32(b + 8);
    r.e1bHealth = b[12];
    r.e5aHealth = b[13];
    r.e5bHealth = b[14];
    r.e1bValidity = b[15];
    r.e5aValidity = b[16];
    r.e5bValidity = b[17];
    r.sisaIndex = b[18];
    r.spare = b[19];
    r.iodNav = LeU32(b + 20);
    r.toe = LeU32(b + 24);
    // Packed members have no address of their own; go through locals.
    double v[15];
    for (int i = 0; i < 15; ++i) v[i] = LeF64(b + 28 + 8 * i);
    r.sqrtA = v[0];
    r.deltaN = v[1];
    r.m0 = v[2];
    r.e = v[3];
    r.omega = v[4];
    r.cuc = v[5];
    r.cus = v[6];
    r.crc = v[7];
    r.crs = v[8];
    r.cic = v[9];
    r.cis = v[10];
    r.i0 = v[11];
    r.idot = v[12];
    r.omega0 = v[13];
    r.omegaDot = v[14];
    r.fnavToc = LeU32(b + 148);
    r.fnavAf0 = LeF64(b + 152);
    r.fnavAf1 = LeF64(b + 160);
    r.fnavAf2 = LeF64(b + 168);
    r.inavToc = LeU32(b + 176);
    r.inavAf0 = LeF64(b + 180);
    r.inavAf1 = LeF64(b + 188);
    r.inavAf2 = LeF64(b + 196);
    r.bgdE1E5a = LeF64(b + 204);
    r.bgdE1E5b = LeF64(b + 212);
    complete = 1;
    return true;
}

}  // namespace obsmill
