/*
 * Reads a raw receiver recording: an optional text header followed by binary frames.
 * ReadHeaderInfo scans the whole file for positions, point-log entries and epoch times, feeding a
 * running cut on the way; ReadEphemerides makes its own pass and sorts the decoded ephemerides
 * into the caller's lists. Epochs are delivered by a separate walk that ReadFirstEpoch opens and
 * ReadNextEpoch advances, its file staying open between calls. ReadHeaderInfo also leaves behind
 * the saved text header, which cut pieces begin with, and the marked mode, which the walk obeys.
 */
#include "obsio/FileNorvix.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/Coordinates.h"
#include "core/Satellites.h"
#include "obsio/EphemerisDecoders.h"
#include "obsio/EpochTimeLine.h"
#include "obsio/PointLogEntries.h"
#include "obsio/RangeDecoder.h"
#include "obsio/RawEpochTimeLine.h"
#include "obsio/RinexText.h"
#include "obsio/VestrelEphemeris.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"

namespace {

constexpr std::string_view kHeaderMark = "VESTREL COLLECTED DATA FILE";
constexpr size_t kMaxKeyValue = 100;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Assembled byte by byte, low byte first, so neither alignment nor the machine's byte order
// matters: 01 02 00 00 gives 513.
uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
// Copied because body fields need not be aligned for a double; the bytes are taken in the
// machine's own order.
double F64(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
float F32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The searched text: the bytes up to the limit, cut at the first NUL.
std::string_view SearchArea(std::span<const uint8_t> bytes, size_t limit) {
    // The result is a view into the caller's bytes, not a copy, so it must not outlive them.
    const size_t n = std::min(bytes.size(), limit);
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const void* nul = std::memchr(p, 0, n);
    return {p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : n};
}

// The characters after the key up to NUL, CR, LF or a blank, at most 100;
// none when the key is missing.
std::optional<std::string> KeyValue(std::string_view area, std::string_view key) {
    const size_t at = area.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = area.substr(at + key.size());
    const size_t end = rest.find_first_of(std::string_view("\r\n ", 3));
    // The limit counts bytes before the conversion to UTF-8. A key followed directly by a blank
    // gives an empty string rather than no value, which is why callers test for emptiness as well.
    rest = rest.substr(0, std::min(end, kMaxKeyValue));
    return platform::LegacyToUtf8(rest);  // receivers may write GBK
}

// A decimal number at the start of the text, read without the locale.
std::optional<double> LeadingNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars also accepts "inf" and "nan", so the value must be tested for being finite. Text
    // behind the number is ignored: "1.85m" gives 1.85.
    if (ec != std::errc() || end == text.data() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

RawTextHeader ParseRawTextHeader(std::span<const uint8_t> firstBytes) {
    RawTextHeader h;
    // A local copy is searched because NUL bytes in it are overwritten below; the caller's bytes
    // stay as they are.
    std::array<uint8_t, kRawTextHeaderLength> head{};
    const size_t n = std::min(firstBytes.size(), head.size());
    std::copy_n(firstBytes.begin(), n, head.begin());
    const std::span<const uint8_t> headBytes(head.data(), n);
    if (SearchArea(headBytes, n).find(kHeaderMark) != std::string_view::npos) {
        h.present = true;
        // The serial number may hold NUL bytes; they must not end the
        // searches for the keys behind it.
        const size_t sn = SearchArea(headBytes, n).find("S/N:");
        if (sn != std::string_view::npos)
            for (size_t i = sn + 4; i < sn + 4 + 15 && i < n; ++i)
                if (head[i] == 0) head[i] = ' ';
        const std::string_view area = SearchArea(headBytes, n);
        // The search is case-sensitive, and the capitalised key counts only from offset 35 on; the
        // lower-case form is then looked for from the start.
        size_t key = area.size() > 35 ? area.find("Ver", 35) : std::string_view::npos;
        if (key == std::string_view::npos) key = area.find("ver");
        if (key != std::string_view::npos) {
            h.hasVersion = true;
            const std::optional<double> version =
                key + 4 < area.size() ? LeadingNumber(area.substr(key + 4)) : std::nullopt;
            // Half a hundredth is added so that a product just below a whole number does not lose
            // one: 52.10 hands 5210.5 to SaturatingInt. A version key without a readable number
            // gives code 0, which ReadHeaderInfo lets through.
            h.headerCode = version ? SaturatingInt((*version + 0.005) * 100.0) : 0;
        }
        if (auto marker = KeyValue(area, "MarkerName:")) h.markerName = *marker;
    }
    // These keys are looked for whether or not the header mark was found, and over the longer
    // search length.
    const std::string_view first = SearchArea(firstBytes, kRawHeaderSearchLength);
    if (auto id = KeyValue(first, "ReceiverID:")) h.receiverId = *id;
    if (auto ant = KeyValue(first, "AntType:")) h.antennaType = *ant;
    const size_t high = first.find("AntHigh:");
    if (high != std::string_view::npos) {
        if (auto v = LeadingNumber(first.substr(high + 8))) {
            h.hasAntennaHeight = true;
            h.antennaHeightM = *v;
        }
    }
    return h;
}

CFileNorvix::CFileNorvix(std::string path) : CFileGNSS(std::move(path)) {
    CFileGNSS::BuildFileList(GetFileName(), &m_dataSetFiles);
}

CFileNorvix::~CFileNorvix() { CloseWalk(); }

// Released in reverse order of creation: the frame reader was built on the source, and the source
// on the open file. Every pointer ends up empty, so a repeated call does nothing and ReadNextEpoch
// returns false.
void CFileNorvix::CloseWalk() {
    m_walk.reset();
    m_walkFrames.reset();
    m_walkSource.reset();
    if (m_walkFile) std::fclose(m_walkFile);
    m_walkFile = nullptr;
}

// The caller must preset the outputs: the antenna height, undulation and position are written only
// when the file supplies them, marker name and brand only with a text header. The epoch-message
// branch takes a first second below 0 and a first day below 1 as not yet set.
int CFileNorvix::ReadHeaderInfo(int* headerCode, int* firstDay, int* firstSecond, int* lastSecond, int* epochCount,
                                double* antennaHeightM, double* geoidUndulationM, BLH* position, int* brand,
                                std::string* receiverId, std::string* antennaType, std::string* markerName,
                                CollectPointLog* points) {
    m_readNote.clear();
    std::FILE* file = platform::OpenRegularFile(GetFileName());
    if (!file) return kHeaderCannotOpen;
    std::array<uint8_t, kRawHeaderSearchLength> first{};
    const size_t got = std::fread(first.data(), 1, first.size(), file);
    const RawTextHeader h = ParseRawTextHeader(std::span<const uint8_t>(first.data(), got));
    if (h.present) {
        // Saved before the frames are walked, because a running cut opens its first piece during
        // that walk and writes these bytes into it.
        std::copy_n(first.begin(), std::min<size_t>(got, kRawTextHeaderLength), m_textHeader.begin());
        if (!h.hasVersion) {
            std::fclose(file);
            return kHeaderInvalid;
        }
        *markerName = h.markerName.empty() ? "MARKER" : h.markerName;
        *brand = 0;
        // Apart from 0, only versions 50.00 to 59.99 are accepted, as codes 5000 to 5999.
        if (h.headerCode != 0 && (h.headerCode < 5000 || h.headerCode > 5999)) {
            std::fclose(file);
            return kHeaderInvalid;
        }
    }
    *headerCode = h.headerCode;
    *receiverId = h.receiverId.empty() ? "Unknown" : h.receiverId;
    *antennaType = h.antennaType.empty() ? "Unknown" : h.antennaType;
    if (h.hasAntennaHeight) *antennaHeightM = h.antennaHeightM;

    // The frames are read from the first byte again, so that a file without a text header loses
    // none of those already taken into the search buffer.
    std::fseek(file, 0, SEEK_SET);
    FileByteSource source(file);
    CRawFrameReader frames(source, RawResyncPoint::AfterHeaderLength);
    // Later position messages replace earlier ones, but only when all three coordinates are
    // non-zero; all zeros at the end means that none was found.
    BLH working(0, 0, 0);
    // The range epochs as written; what the header says of them comes from
    // those on the file's time line.
    RangeEpochTimes ranges;
    // Epoch messages: the epochs of a single-difference recording, which
    // holds no range epochs.
    int messageEpochs = 0;
    while (const std::optional<RawFrame> f = frames.Next()) {
        if (f->versionWord == kVersionSkipA || f->versionWord == kVersionSkipB) continue;
        // Setting the mode during this full scan lets a later epoch walk drop unmarked epochs that
        // come before the first marked one.
        if (f->versionWord == kVersionMarked) m_marked = 1;
        // A cut goes by the epochs as written, those off the line included.
        WriteCutRecord(static_cast<int>(ranges.Count()) + messageEpochs, f->bytes.data(),
                       static_cast<int>(f->bytes.size()));
        const std::span<const uint8_t> body = f->Body();
        const uint8_t* b = body.data();
        switch (f->messageId) {
        case kMsgPosition:
            if (body.size() < 36) break;
            *geoidUndulationM = F32(b + 32);
            if (F64(b + 8) != 0.0 && F64(b + 16) != 0.0 && F64(b + 24) != 0.0)
                working = BLH(F64(b + 8) * kDegToRad, F64(b + 16) * kDegToRad, F64(b + 24));
            break;
        case kMsgAveragedPosition:
            if (body.size() < 24) break;
            if (F64(b) != 0.0 && F64(b + 8) != 0.0 && F64(b + 16) != 0.0)
                working = BLH(F64(b) * kDegToRad, F64(b + 8) * kDegToRad, F64(b + 16));
            break;
        case kMsgCompressedRange: ranges.Take(*f); break;
        case kMsgOccupation: {
            // The last field read is the four-byte word at offset 88, hence 92 bytes; records with
            // another value than 2 there are passed over.
            if (body.size() < 92 || U32(b + 88) != 2) break;
            const char* nameBytes = reinterpret_cast<const char*>(b + 12);
            // A name that fills its 32 bytes has no terminating NUL, so the length is bounded.
            const std::string name = platform::LegacyToUtf8(std::string_view(nameBytes, strnlen(nameBytes, 32)));
            const int startWeek = static_cast<int>(U32(b + 68));
            const int endWeek = static_cast<int>(U32(b + 72));
            // The division is done in integers and drops the fraction: 12345678 gives second
            // 12345.
            const double startSecond = U32(b + 76) / 1000;
            const double endSecond = U32(b + 80) / 1000;
            if (!PointLogHasPoint(points, name, startWeek, startSecond, endWeek, endSecond)) {
                PointLogAddPoint(points, name, startWeek, startSecond, endWeek, endSecond, 0.0);
                PointLogAddAntSetup(points, endWeek, endSecond, F32(b + 48));
            }
            break;
        }
        case kMsgEventMarkA:
        case kMsgEventMarkB: {
            if (body.size() < 20) break;
            const double t = f->milliseconds / 1000.0;
            // The end time is compared as a float, which near second 300000 moves in steps of 1/32
            // s.
            if (PointLogHasPointEndingAt(points, static_cast<float>(t))) break;
            const int week = static_cast<int>(U32(b));
            // The point is named by its place in the log: with three points present it becomes
            // "4". The frame time gives its start, the body its week and end.
            PointLogAddPoint(points, platform::Format("%d", PointLogCount(points) + 1), week, t, week, F64(b + 4),
                             F64(b + 12));
            break;
        }
        case kMsgObservationEpoch:
        case kMsgRoverEpoch: {
            const int ms = static_cast<int>(f->milliseconds);
            // The else leaves the day to a later message than the one that set the first second,
            // and to one whose first body byte is above 4. Week 2200 with 172800000 ms gives day
            // 15400 + 2 = 15402.
            if (*firstSecond < 0) *firstSecond = ms / 1000;
            else if (*firstDay < 1 && !body.empty() && body[0] > 4) *firstDay = f->gpsWeek * 7 + ms / 86400000;
            *lastSecond = ms / 1000;
            ++messageEpochs;
            break;
        }
        default: break;
        }
    }
    *epochCount = messageEpochs;
    // Range epochs, when there are any, take over the times and count gathered from epoch
    // messages.
    if (ranges.Count() > 0) {
        const std::vector<bool> onLine = ranges.OnLine();
        TimeLineHeaderFacts(ranges, onLine, firstDay, firstSecond, lastSecond, epochCount);
        m_readNote = OutOfOrderEpochsNote(onLine);
    }
    // Without a usable position message the caller's position is left untouched.
    if (std::fabs(working.B) + std::fabs(working.L) + std::fabs(working.H) > 1e-20) *position = working;
    std::fclose(file);
    return kHeaderNeedsPosition;
}

int CFileNorvix::ReadEphemerides(std::vector<tag_ServerEphemeris>* ephemerides,
                                 std::vector<tag_TeshGloEphemeris>* glonass) {
    std::FILE* file = platform::OpenRegularFile(GetFileName());
    if (!file) return 0;
    // Frames start behind the text header; a file without one has frames
    // from its first byte, and those ephemerides count too.
    std::array<uint8_t, kRawTextHeaderLength> head{};
    const size_t got = std::fread(head.data(), 1, head.size(), file);
    const bool hasHeader = ParseRawTextHeader(std::span<const uint8_t>(head.data(), got)).present;
    std::fseek(file, hasHeader ? kRawTextHeaderLength : 0, SEEK_SET);
    FileByteSource source(file);
    CRawFrameReader frames(source, RawResyncPoint::AfterHeader);
    // This table is shared through its single instance. The GLONASS decoders are handed it, and
    // the leap seconds are read from it only after they have run.
    SatFrequencyTable& carriers = SatFrequencyTable::Instance();
    int count = 0;
    while (const std::optional<RawFrame> f = frames.Next()) {
        const std::span<const uint8_t> body = f->Body();
        // Fresh records for each frame keep fields of one message from reaching the next.
        tag_ServerEphemeris eph{};
        tag_TeshGloEphemeris glo{};
        InitGloEphemerisRecord(glo);
        switch (f->messageId) {
        case kMsgGpsSubframes:
            if (!DecodeGpsSubframes(body, eph)) continue;
            // The frame's week helps to complete the broadcast one. A clock time of zero, the very
            // start of a week, moves the record one week on: 2200 becomes 2201.
            eph.week = static_cast<uint16_t>(ExtendGpsWeek(eph.week, f->gpsWeek) + (eph.toc < 1e-5 ? 1 : 0));
            InsertEphemerisSorted(eph, *ephemerides);
            break;
        case kMsgDecodedEphemeris:
            if (!DecodeEphemeris71(body, eph)) continue;
            InsertEphemerisSorted(eph, *ephemerides);
            break;
        case kMsgBdsSubframes: {
            // Read as signed, so zero and negative numbers are refused before they become a
            // satellite index.
            if (body.size() < 4 || static_cast<int32_t>(U32(body.data())) < 1) continue;
            const int prn = static_cast<int>(U32(body.data()));
            CVestrelEphemeris bds;
            if (!bds.DecodeMessage(body, eph)) continue;
            // BDS satellites start at index 141, so number 1 becomes 141. The index must be in
            // place before the insertion, which refuses 0 and sorts by it.
            eph.satIndex = static_cast<uint8_t>(prn + 140);
            // The week is shifted by the BDT offset before the insertion, since week and toe
            // together order the records of a satellite.
            eph.week = static_cast<uint16_t>(eph.week + kBdtWeekOffset);
            InsertEphemerisSorted(eph, *ephemerides);
            break;
        }
        case kMsgGlonassEphemeris: {
            __M723DATA msg{};
            if (!DecodeGlonassEphemeris(body, msg, &carriers)) continue;
            M723ToGloEphemeris(msg, glo);
            glo.leapSeconds = static_cast<uint16_t>(carriers.LeapSeconds());
            InsertGloEphemerisSorted(glo, *glonass);
            break;
        }
        case kMsgGlonassStrings:
            if (!DecodeGlonassStrings(body, glo, &carriers)) continue;
            glo.leapSeconds = static_cast<uint16_t>(carriers.LeapSeconds());
            InsertGloEphemerisSorted(glo, *glonass);
            break;
        case kMsgGalileoEphemeris:
            if (!DecodeGalileoEphemeris(body, eph)) continue;
            // The week is worked out from the frame's own week and time together with the clock
            // time, replacing what the decoder left.
            eph.week = static_cast<uint16_t>(GalileoWeekFromHeader(f->gpsWeek, f->milliseconds, eph.toc));
            InsertEphemerisSorted(eph, *ephemerides);
            break;
        default: continue;
        }
        // Counts decoded messages, not list entries: repeats and records the insertion refused are
        // included, while the continue statements above skip undecodable and other frames.
        ++count;
    }
    std::fclose(file);
    return count;
}

bool CFileNorvix::ReadFirstEpoch(int headerCode, CEpoch* epoch) {
    // Any earlier walk is dropped first, so calling this again restarts from the beginning of the
    // file.
    CloseWalk();
    m_headerCode = headerCode;
    m_walkFile = platform::OpenRegularFile(GetFileName());
    if (!m_walkFile) return false;
    // The line needs the time of every epoch the walk will read: the
    // frames are scanned once ahead of it.
    m_walk.emplace(ScanRangeEpochTimes(m_walkFile).OnLine());
    // The scan for the times has moved the file position, so the walk must go back to the first
    // byte.
    std::rewind(m_walkFile);
    m_walkSource = std::make_unique<FileByteSource>(m_walkFile);
    // The walk must meet the same range epochs in the same order as the scan, because the line
    // flags are matched to them by position alone.
    m_walkFrames = std::make_unique<CRawFrameReader>(*m_walkSource, RawResyncPoint::AfterHeaderLength);
    return ReadNextEpoch(epoch);
}

bool CFileNorvix::ReadNextEpoch(CEpoch* epoch) {
    if (!m_walkFrames || !m_walk) return false;
    CEpoch work;
    work.Record().headerCode = m_headerCode;
    std::optional<RawFrame> frame;
    // Must stop at every range epoch, unmarked ones included: TimeLineWalk uses up one flag per
    // call, so filtering here would shift the flags against the epochs.
    const auto readRangeEpoch = [&] {
        while ((frame = m_walkFrames->Next())) {
            if (frame->versionWord == kVersionMarked) m_marked = 1;
            if (frame->messageId == kMsgCompressedRange && IsRangeEpoch(*frame)) return true;
        }
        return false;
    };
    // With flags true, false, true the first call delivers epoch 0 and the second reads epochs 1
    // and 2 and delivers the latter. The caller's record is written only on success.
    while (m_walk->Next(readRangeEpoch)) {
        DecodeRangeMessage(*frame, work);
        // In marked mode only the receiver's marked epochs are delivered.
        if (m_marked && frame->versionWord != kVersionMarked) continue;
        *epoch = work;
        return true;
    }
    // The file is released as soon as the walk ends, and further calls return false until
    // ReadFirstEpoch is called again.
    CloseWalk();
    return false;
}

void CFileNorvix::WriteCutFile(const std::filesystem::path& pieceName) {
    if (m_cutOutput) std::fclose(m_cutOutput);
    m_cutOutput = std::fopen(pieceName.c_str(), "wb");
    // The saved header goes in front so that ReadHeaderInfo finds version and marker in a piece as
    // in the whole file. If the piece cannot be opened, m_cutOutput stays null and WriteCutRecord
    // writes nothing for it.
    if (m_cutOutput) std::fwrite(m_textHeader.data(), 1, m_textHeader.size(), m_cutOutput);
}
