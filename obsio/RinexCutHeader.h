// The header of one piece of a cut RINEX observation file: the whole file's
// header lines, but TIME OF FIRST OBS gives the piece's own first epoch and
// TIME OF LAST OBS (where the file has one) its own last.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The time of an epoch record as its epoch line writes it: a four-digit
// year, in the file's time system.
struct RinexRecordTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    double second = 0.0;
};

// A header line of either time label with its time fields (the first 43
// columns, 5I6 and F13.7) rewritten; the time system and the label stay.
std::string WithRecordTime(std::string_view line, const RinexRecordTime& t);

class RinexCutHeader {
public:
    // Writes the header (lines ending in "\n") into a new piece whose first
    // epoch is given.
    void WritePieceHeader(std::FILE* piece, const std::string& headerText, const RinexRecordTime& first);
    // The piece's epoch records were written up to this one: its time goes
    // into the piece's TIME OF LAST OBS when the piece is finished.
    void NoteRecord(const RinexRecordTime& t) { m_last = t; }
    // Before the piece closes: its last epoch into TIME OF LAST OBS (the
    // line has its width, so the rewrite stays in place).
    void FinishPiece(std::FILE* piece);

private:
    long m_lastObsOffset = -1;  // in the open piece; -1: the header has no TIME OF LAST OBS
    std::string m_lastObsLine;
    RinexRecordTime m_last;
};
