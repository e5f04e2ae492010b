// A base epoch at the rover's time, laid between the base epochs either
// side of it.
//
// Base data older than the rover's epoch carry what changed over their age
// and no model of the base takes out: the error of the base position given
// times the turn of each line of sight, and each satellite's clock and orbit
// as they leave their broadcast model. On the 5.29 km pair (GEONET 3034 and
// a Septentrio rover) those reach 61 mm in a double difference at a 30 s
// base with the station's published position and 88 mm with its file's
// position. Between two base epochs they change nearly linearly, and a post
// processing run has the epoch after the rover's as well as the one before:
// what each signal holds beyond its range is laid on a straight line between
// them, and the range itself on the parabola its two range rates give.
// The double differences so made stay within 12 mm of the base's own data
// at that time over a 10 s span, 13 mm over 15 s and 14 mm over 20 s; over
// 30 s a GPS clock wanders from its line and they reach 29 mm.
#pragma once

#include <map>

#include "Basaltdll.h"

// Longest span (s) laid between two base epochs. On that pair every fix
// on base data laid over 15 s lies within 29 mm of the published vector;
// over 20 s the first fix of a run, on few epochs, lay up to 36 mm off.
inline constexpr double kLongestInterpolatedSpanS = 15.0;
// Spans up to this long (s, with the receivers' 25 ms) are not laid
// between: their data are at most 2 s old when used, which costs them
// little (on that pair one fix in 24 on data 2 s old lay beyond 30 mm, and
// the fix check's fresh-fix rule covers it), and the run's first fixes
// come an epoch later on data laid between.
inline constexpr double kShortestInterpolatedSpanS = 3.025;

// A satellite whose geometry-free combination moved more than this (m) over
// the span slipped on one carrier (a cycle moves it 0.19 m or more); the
// ionosphere moved it up to 45 mm over 10 s on the 1.2 m pair.
inline constexpr double kBaseSlipGeometryFreeM = 0.10;
// The same for a satellite the run has no rate of yet (below).
inline constexpr double kBaseSlipGeometryFreeFirstM = 0.04;
// A slip of the same count on both carriers moves the geometry-free
// combination a little (one cycle on both GPS carriers: 54 mm, Galileo's
// 58 to 64 mm), as the ionosphere does (45 mm in 10 s), and the
// ionosphere-free carrier by 0.107 m a cycle, as the rates' errors may
// (beyond what the two range rates give it moves with the troposphere, the
// satellite's clock and the rates' own errors, up to 13 mm/s on the
// 5.29 km pair and one GPS satellite of the 1.2 m pair strays by 0.2 m a
// span). Both move steadily, though, from one span to the next: a
// satellite whose geometry-free combination left its rate by more than the
// first (m) and its ionosphere-free move (less the move all satellites
// share, the receiver clock) by more than the second slipped on both.
inline constexpr double kBaseSlipBothGeometryFreeM = 0.03;
inline constexpr double kBaseSlipIonosphereFreeM = 0.06;
// A whole count of cycles on one carrier is known as such where the
// geometry-free combination left its rate by that count within this (m),
// and the ionosphere-free carrier by its share within the above.
inline constexpr double kBaseSlipRepairGeometryFreeM = 0.02;

// A satellite's rates (m/s) over the last span laid: its geometry-free
// combination's, and its ionosphere-free carrier's beyond its range and
// the common move.
struct BaseSatRates {
    double geometryFree = 0.0;
    double ionosphereFree = 0.0;
};
using BaseSpanRates = std::map<int, BaseSatRates>;

// What the carriers did over one span of two base epochs, judged once for
// all the rover epochs between them.
struct BaseSpanCheck {
    bool laid = false;          // the span can be laid between
    bool held[60] = {};         // by the before epoch's positions: satellites laid
    int cycles[60][2] = {};     // a slip on the first or second carrier, taken back for the laying
    BaseSpanRates rates;        // this span's rates, for the next span
};

// Judges the span from `before` to `after`, both positioned (their range
// rates set) and steered to their own time, against the rates of the last
// span laid. It is laid where it is longer than kShortestInterpolatedSpanS
// and at most kLongestInterpolatedSpanS, where no satellite of both epochs
// slipped (its lock changed; its geometry-free combination moved beyond
// kBaseSlipGeometryFreeFirstM, for a satellite without rates; it left its
// rate by kBaseSlipBothGeometryFreeM the other way from its ionosphere-free
// carrier's, which left its own by kBaseSlipIonosphereFreeM: a slip on both
// carriers) and where some satellite is left. A satellite with rates whose
// geometry-free combination moved beyond kBaseSlipGeometryFreeM slipped on
// one carrier: where both moves show the whole count, it is taken back for
// the laying, else the span is not laid. A satellite
// that cannot show its carriers (one carrier, no orbit) is left out. A span
// not laid leaves its rover epochs the before epoch as it stands, and the
// run meets any slip as before.
BaseSpanCheck CheckBaseSpan(const tag_StaticEpoch& before, const tag_StaticEpoch& after,
                            const BaseSpanRates& previous);

// The base epoch at the rover epoch's time, inside a span the check laid:
// the satellites it held, with the signals both epochs hold, at the before
// epoch's strength. False, and `out` not to be sent, where the rover's time
// lies outside the span.
bool LayBaseEpoch(const tag_StaticEpoch& before, const tag_StaticEpoch& after, const BaseSpanCheck& check,
                  const tag_StaticEpoch& rover, tag_StaticEpoch& out);
