// What a line between two occupations reads of the observation file at each
// of its ends: names and times, position and station, satellites and
// navigation files, the file's part of the static solver's settings record,
// and the epoch walks. The observation file class implements it; a line
// holds its two ends without owning them.
#pragma once

#include <cstdint>
#include <string>

#include "Basaltdll.h"
#include "core/Coordinates.h"

class CStation;
class CollectPointLog;
class SatelliteList;

class LineEndFile {
public:
    virtual ~LineEndFile() = default;

    // ---- names ----
    virtual std::string GetFilePath() const = 0;   // folder and file name
    virtual std::string GetFileName() const = 0;   // with extension
    virtual std::string GetFileTitle() const = 0;  // without extension
    virtual std::string GetMarkerName() const = 0;

    // ---- times of the first and last epoch ----
    // GPS day number (days since 1980-01-06) of the first epoch.
    virtual int GetFirstDay() const = 0;
    // Whole GPS seconds of week.
    virtual int GetFirstSecond() const = 0;
    virtual int GetLastSecond() const = 0;

    // ---- position and station ----
    // ECEF of the marker on the project's WGS-84 system.
    virtual XYZ GetXyz() const = 0;
    // The station on the file's marker; null when none.
    virtual CStation* GetStation() const = 0;

    // ECEF of the antenna: the marker raised by the antenna height.
    virtual XYZ GetAntennaXyz() const = 0;
    virtual double GetAntennaHeight() const = 0;
    // The file's collected (stop-and-go) points with its antenna set-ups.
    virtual const CollectPointLog& GetCollectPoints() const = 0;

    // ---- receiver ----
    virtual int GetReceiverBrand() const = 0;
    // 0 single band, 1 two bands, 2 three bands.
    virtual int GetFrequencyClass() const = 0;

    // ---- satellites and navigation ----
    virtual const SatelliteList& GetSatelliteList() const = 0;
    // The 16-bit week of the file's first broadcast ephemeris record; -1
    // when the file holds none.
    virtual int GetFirstEphemerisWeek() const = 0;
    virtual bool HasNavigationFile() const = 0;
    // Attaches the other end's navigation files to this file.
    virtual void CopyNavigationFilesFrom(const LineEndFile& other) = 0;
    // True when one of the file's collected points ends at that second of
    // week (within 0.001 s).
    virtual bool HasPointEndingAt(double secondOfWeek) const = 0;

    // ---- the static solver's settings record ----
    virtual void FillStationInfo(tag_SolveStation& station) const = 0;

    // ---- epochs ----
    // Sequential reads; false at the end of the file or when it cannot be read.
    virtual bool ReadFirstEpoch(tag_StaticEpoch& epoch) = 0;
    virtual bool ReadNextEpoch(tag_StaticEpoch& epoch) = 0;
    // The pair walk: brackets a target time (ms of GPS time) with a current
    // epoch at or before it and a next epoch after it. Answers 2 when
    // current <= target < next, 1 when the file is exhausted, 0 when the
    // target precedes the current epoch. Both epochs are copied out.
    virtual int StartPairWalk(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next) = 0;
    virtual int ReadNextEpochs(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next) = 0;
    // The epoch after the pair walk's next one, read ahead without moving
    // the walk (past copies of an instant within kSameEpochToleranceMs);
    // false at the end of the file or where the file cannot tell.
    virtual bool PeekEpochAfterPair(tag_StaticEpoch&) { return false; }
    // Removes the receiver's GLONASS pseudorange bias from an epoch of this file.
    virtual void SubtractGlonassBias(tag_StaticEpoch& epoch) const = 0;
    // Moves the satellites of an epoch into the system order of the epoch
    // record, dropping those whose index was set to 0.
    virtual void CompactEpoch(tag_StaticEpoch& epoch) const = 0;
    // The next message of a single-difference file's reader: its message
    // id, -1 at the end; files of any other type have none.
    virtual int ReadSdMessage() { return -1; }
};

// (week × 604800 + second of week) × 1000, rounded to the millisecond: the
// time by which the walks compare epochs. The file's pair walk should use it
// too, so both sides of a comparison agree.
int64_t EpochTimeMs(const tag_StaticEpoch& epoch);

// Receivers whose clock runs free tag their epochs a few milliseconds off
// the whole second (12:59.991 after an hour in the GEONET 3040 file of the
// tests); two epochs this close (ms) are one instant for the walks. A file
// faster than 40 Hz holds two epochs this close to one instant: the nearest
// is that instant's.
inline constexpr int64_t kSameEpochToleranceMs = 25;
// Of the two start epochs that bracket a time, the one of the same instant:
// the nearer within the tolerance (an exact one first, the earlier of two
// as near); null when neither lies within it.
const tag_StaticEpoch* SameInstantOf(int64_t timeMs, const tag_StaticEpoch& before, const tag_StaticEpoch& after);
// True when the time lies within the tolerance of a multiple of the interval.
bool IsOnIntervalGrid(int64_t timeMs, int intervalMs);
