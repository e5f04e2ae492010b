// The votes of a stream's ephemerides on the week and the day of its data.
#include <algorithm>
#include <cmath>
#include <map>

#include "rtcmstream/StreamWeek.h"

namespace rtcmstream {

namespace {

constexpr double kVoteWeekS = 604800.0;
constexpr double kVoteDayS = 86400.0;
constexpr int kVoteModulus = 1024;
constexpr double kToeZeroS = 1e-4;
// How long before its toe an ephemeris is broadcast: a record whose toe
// lies in a week's first hours was sent in the week before.
constexpr double kSentBeforeToeS = 2 * 3600.0;

int ResidueOf(int week) { return (week % kVoteModulus + kVoteModulus) % kVoteModulus; }

// The value given more often than any other; on a tie the earliest given
// where `settleTies`, else none. None without values.
std::optional<int> MostGiven(const std::vector<int>& values, bool settleTies) {
    std::map<int, int> counts;
    for (int v : values) ++counts[v];
    std::optional<int> best;
    int bestCount = 0;
    bool tied = false;
    for (int v : values) {
        if (v == best) continue;
        if (counts[v] > bestCount) {
            best = v;
            bestCount = counts[v];
            tied = false;
        } else if (counts[v] == bestCount) {
            tied = true;
        }
    }
    if (tied && !settleTies) return std::nullopt;
    return best;
}

// Where one reading of a record places the stream's first data.
struct Placement {
    int residue = 0;            // the week modulo 1024
    std::optional<int> whole;   // the whole week, of a Galileo or BDS record
    double apartS = 0.0;        // how far the data beside the record lie after its toe so read
};

// The first data placed by a record whose week field reads `field`: beside
// the data, in the first week in which they lie at or after the toe less
// the hours the record may be current before it (for a current record, the
// week that puts them nearest its toe); a record given with the stream
// (navigation files), nearest its toe. None for a whole week after today.
std::optional<Placement> PlaceBy(const WeekTestimony& t, int field, int nowWeek) {
    const int later = t.beside ? static_cast<int>(std::ceil((t.toe - kCurrentEphemerisS - t.dataSecond) / kVoteWeekS))
                               : WeekNextTo(field, t.toe, t.dataSecond) - field;
    const int week = field + later - t.turnsBefore;
    if (!t.tenBit && week > nowWeek) return std::nullopt;  // no data lie after today
    Placement p;
    p.residue = ResidueOf(week);
    if (!t.tenBit) p.whole = week;
    p.apartS = later * kVoteWeekS + t.dataSecond - t.toe;
    return p;
}

// How a record met beside the data may carry a week one off its toe's
// around the week's turn.
enum class TurnDoubt {
    None,
    // Its toe lies in a week's first two hours, or after a turn the data
    // lie before: it was sent before its toe's week began, and senders
    // write either week.
    SentBefore,
    // Its toe lies before a turn the data lie after: it was sent after its
    // toe's week ended, and some senders write the week they send in.
    SentAfter,
};

struct VotingRecord {
    bool current = false;
    TurnDoubt doubt = TurnDoubt::None;
    bool firstHours = false;  // its toe lies in a week's first two hours
    bool acrossTurn = false;  // the data beside it lie on the other side of the turn
    std::optional<Placement> plain;  // its week read as the toe's (a GPS toe at zero: the week after)
    std::optional<Placement> other;  // its week read across the turn, where in doubt
};

// How senders write the week of a record around the turn, in the order a
// stream of records in doubt alone is read: the toe's week (as RTKLIB
// writes it); the week the record was sent in, that of the data beside it
// (as a receiver logs what it receives when it receives it: the week field
// of the broadcast message is the week of transmission); the week of
// transmission for toes in a week's first hours wherever the record lies
// (broadcast from two hours before the toe: a record kept from before the
// turn); that, and the week after for a record sent after its toe's week
// ended. A record beside data after the turn whose toe lies in that week's
// first hours was sent after the turn, in its toe's week: read as sent the
// week before, it could fall in one week with a record of the hours before
// the turn read as its toe's, a week late.
enum class WeekWriting { Toe, Sent, Transmission, TransmissionOrSent };

bool ReadAcross(const VotingRecord& r, WeekWriting writing) {
    switch (writing) {
    case WeekWriting::Toe: return false;
    case WeekWriting::Sent: return r.acrossTurn;
    case WeekWriting::Transmission: return r.doubt == TurnDoubt::SentBefore && r.firstHours;
    case WeekWriting::TransmissionOrSent:
        return (r.doubt == TurnDoubt::SentBefore && r.firstHours) || r.doubt == TurnDoubt::SentAfter;
    }
    return false;
}

VotingRecord RecordOf(const WeekTestimony& t, int nowWeek) {
    VotingRecord r;
    r.current = CanBeCurrent(t);
    if (t.beside && r.current) {
        const double s = t.dataSecond;
        const bool dataBefore = s > t.toe && kVoteWeekS - s + t.toe <= kCurrentEphemerisS;
        const bool dataAfter = s < t.toe && s + kVoteWeekS - t.toe <= kCurrentEphemerisS;
        r.firstHours = t.toe < kSentBeforeToeS;
        r.acrossTurn = dataBefore || dataAfter;
        r.doubt = dataAfter ? TurnDoubt::SentAfter
                            : dataBefore || r.firstHours ? TurnDoubt::SentBefore : TurnDoubt::None;
    }
    // A GPS toe at the week's first second is broadcast in the week before:
    // its week of transmission is that one, though some senders write the toe's.
    const bool toeZero = t.tenBit && t.toe < kToeZeroS;
    const int field = t.week + (toeZero ? 1 : 0);
    r.plain = PlaceBy(t, field, nowWeek);
    if (r.doubt != TurnDoubt::None) {
        const int across = toeZero ? t.week : field + (r.doubt == TurnDoubt::SentBefore ? 1 : -1);
        r.other = PlaceBy(t, across, nowWeek);
    }
    return r;
}

bool Gives(const VotingRecord& r, int residue) {
    return (r.plain && r.plain->residue == residue) || (r.other && r.other->residue == residue);
}

// The week that current records in doubt around the turn give where no
// certain record is current: the first way of writing their weeks that
// places them all in one week; none where no way does.
std::optional<int> WeekOfDoubtfulRecords(const std::vector<const VotingRecord*>& doubtful) {
    for (const WeekWriting writing :
         {WeekWriting::Toe, WeekWriting::Sent, WeekWriting::Transmission, WeekWriting::TransmissionOrSent}) {
        std::optional<int> week;
        bool one = true;
        for (const VotingRecord* r : doubtful) {
            const std::optional<Placement>& p = ReadAcross(*r, writing) ? r->other : r->plain;
            one = one && p && (!week || *week == p->residue);
            if (p) week = p->residue;
        }
        if (one && week) return week;
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> FirstDataWeek(const std::vector<WeekTestimony>& testimonies, int nowWeek, WeekSource* source) {
    std::vector<VotingRecord> records;
    for (const WeekTestimony& t : testimonies) {
        VotingRecord r = RecordOf(t, nowWeek);
        if (r.plain || r.other) records.push_back(r);
    }
    // Records current for the data speak first: the certain ones, else those
    // in doubt around the turn, read so that they agree.
    std::vector<int> certain;
    std::vector<const VotingRecord*> doubtful;
    for (const VotingRecord& r : records) {
        if (!r.current) continue;
        if (r.doubt == TurnDoubt::None)
            certain.push_back(r.plain->residue);
        else
            doubtful.push_back(&r);
    }
    std::optional<int> byCurrent = !certain.empty() ? MostGiven(certain, false) : std::optional<int>();
    if (certain.empty() && !doubtful.empty()) byCurrent = WeekOfDoubtfulRecords(doubtful);
    int currentSupport = 0;
    if (byCurrent)
        for (const VotingRecord& r : records) currentSupport += r.current && Gives(r, *byCurrent) ? 1 : 0;

    // Every record's word: the first week in which the data lie at or
    // after it, its week read as its toe's.
    std::vector<int> all;
    for (const VotingRecord& r : records)
        if (r.plain) all.push_back(r.plain->residue);
    const std::optional<int> byAll = MostGiven(all, false);
    const int allSupport = byAll ? static_cast<int>(std::count(all.begin(), all.end(), *byAll)) : 0;

    // A week one record alone gives never outvotes the rest, and dates
    // nothing unless that record is current.
    std::optional<int> residue;
    bool current = false;
    if (byCurrent && (currentSupport >= 2 || !byAll || allSupport < 2 || *byAll == *byCurrent)) {
        residue = byCurrent;
        current = true;
    } else if (byAll && allSupport >= 2) {
        residue = byAll;
    }
    if (!residue) return std::nullopt;

    // The era: the whole weeks of the Galileo and BDS records that agree.
    std::vector<int> wholes;
    std::optional<double> nearestS;
    for (const VotingRecord& r : records) {
        if (current && !r.current) continue;
        for (const std::optional<Placement>& p : {r.plain, r.other}) {
            if (!p || p->residue != *residue) continue;
            if (p->whole) wholes.push_back(*p->whole);
            if (!nearestS || std::fabs(p->apartS) < std::fabs(*nearestS)) nearestS = p->apartS;
            break;
        }
    }
    if (source) {
        source->wholeWeek = !wholes.empty();
        source->daysFromData = current ? std::nullopt : std::optional<double>(*nearestS / kVoteDayS);
    }
    if (const std::optional<int> week = MostGiven(wholes, true)) return week;
    return FullGpsWeekUpTo(*residue, nowWeek);
}

std::optional<int> DaysAfterGuess(const std::vector<WeekTestimony>& testimonies) {
    std::vector<int> days;
    for (const WeekTestimony& t : testimonies)
        for (int day = 0; t.beside && day < 7; ++day) {
            WeekTestimony moved = t;
            moved.dataSecond = std::fmod(t.dataSecond + day * kVoteDayS, kVoteWeekS);
            if (!CanBeCurrent(moved)) continue;
            days.push_back(day);
            break;
        }
    return MostGiven(days, false);
}

}  // namespace rtcmstream
