// Base data at a rover epoch between two base epochs, laid between them.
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
// them, and the range itself on the curve its range rates at both epochs
// (and the rates of the base epochs beside the span, for its change of
// acceleration) give.
//
// Each satellite is judged on its own. A satellite is laid over a span only
// where its carriers show themselves continuous over it: the receiver
// marked no loss of lock and its lock count did not start again, and both
// the geometry-free and the ionosphere-free combination of its carriers
// moved over the span as they moved over the spans beside it. A slip of any
// count on either carrier or both (half a cycle included) moves one of
// them by 0.05 m or more (the same count on both carriers: the
// geometry-free one by 0.054 m, the ionosphere-free one by 0.107 m). Where
// the spans beside it move too unevenly to tell that, or there are none,
// the satellite is left out of the span; the others are laid.
#pragma once

#include <cstdint>

#include "Basaltdll.h"

// Longest span (s) laid between two base epochs; over longer ones the base
// has a gap, and the rover epochs keep the last base epoch's data.
inline constexpr double kLongestLaidSpanS = 60.0;

// Why a satellite of a span's first epoch is not laid over the span.
enum class SpanVerdict : uint8_t {
    Laid,
    Missing,    // not in the span's last epoch, or without two carriers or a range rate there
    LockLost,   // its receiver marked a loss of lock, or its lock count started again
    Jumped,     // a combination of its carriers moved off what the spans beside it show
    Unshown,    // no span beside it shows how its carriers move, or they move too unevenly
    Damaged,    // a code or carrier of one of the span's epochs lies far off its others
};

// The base epochs around a rover epoch: the span's two, and where the base
// has them the one before the span and the one after it, each positioned
// (their range rates set) and steered to its own time.
struct BaseSpanEpochs {
    const tag_StaticEpoch* earlier = nullptr;
    const tag_StaticEpoch* before = nullptr;
    const tag_StaticEpoch* after = nullptr;
    const tag_StaticEpoch* later = nullptr;
};

// What the carriers did over one span of two base epochs, judged once for
// all the rover epochs between them. Arrays go by the positions of the
// span's first epoch.
struct BaseSpanCheck {
    bool laid = false;          // four satellites or more are laid, and more than jumped
    double spanS = 0.0;
    SpanVerdict verdict[60] = {};
    // Of the satellites laid: the error the laying is expected to carry on
    // the first carrier at the middle of the span (m), from how unevenly the
    // satellite's carriers moved over the spans beside it.
    float errorM[60] = {};
    // The moves that judged it (m): the ionosphere-free and geometry-free
    // combinations' moves off what the spans beside it show.
    float jumpIonosphereFreeM[60] = {};
    float jumpGeometryFreeM[60] = {};
    double jerk[60] = {};       // the range's change of acceleration (m/s^3), for the laying
    // How fast the satellite's ionosphere-free carrier left its modelled
    // range over the span beyond what all satellites share (m/s): what base
    // data older than their epoch carry on growing with their age.
    float driftRate[60] = {};
    bool thirdCarrier[60] = {}; // the third carrier is laid too
};

// Judges the span from `epochs.before` to `epochs.after`.
BaseSpanCheck CheckBaseSpan(const BaseSpanEpochs& epochs);

// The base epoch at the rover epoch's time, inside a span the check laid:
// the satellites it laid, with the signals both epochs hold, at the before
// epoch's strength; the others without signals. False, and `out` not to be sent, where the rover's time
// lies outside the span.
bool LayBaseEpoch(const tag_StaticEpoch& before, const tag_StaticEpoch& after, const BaseSpanCheck& check,
                  int roverWeek, double roverSecondOfWeek, tag_StaticEpoch& out);

// The error a laid satellite carries at the fraction s (0-1) of its span:
// the middle's scaled by the shape of a curve's departure from its chord.
double LaidErrorAt(const BaseSpanCheck& check, int position, double s);
// The error the span's satellite carries in base data `ageS` older than
// the rover's epoch: its drift over that age, and the wander laying over
// twice that age would leave.
double AgedErrorOf(const BaseSpanCheck& check, int position, double ageS);

// A text for the run's log: why the satellites left out of the span were
// left out (empty when every satellite was laid), with the span's times.
const char* SpanVerdictName(SpanVerdict verdict);
