// The epoch's event lists and the residual table they print: each check
// of the epoch records one kind of event per list, one row per satellite.
#include "engine/RtkEngine.h"

#include <cmath>
#include <cstdio>

namespace kinra {
namespace {

constexpr uint8_t kMarked = 0x80;
// Event values are kept within (-30, 30) m, in millimetres.
constexpr double kValueRangeM = 30.0;
constexpr int kEmptyCode = 127;

int32_t EventMillimetres(double v)
{
    const double reduced = v - kValueRangeM * std::trunc(v / kValueRangeM);
    return static_cast<int32_t>(std::trunc(reduced * 1000.0));
}

constexpr char kLetters[19] = {' ', 'L', 'F', 'F', 'I', 'I', 'W', 'R', 'P', 'K',
                               'L', 'W', 'R', 'R', 'R', 'E', 'I', 'S', 'N'};

// A kind or code beyond the table has no letter: a blank.
char LetterOf(int a)
{
    return (a >= 0 && a < static_cast<int>(sizeof kLetters)) ? kLetters[a] : ' ';
}

}  // namespace

int CRtkEngine::EventSlotOf(int index)
{
    if (index <= 0 || index >= kSatTableSize)
        return kNoEventRow;
    if (m_satRow[index] < kMaxEpochSats)
        return m_satRow[index];
    if (m_eventRowCount >= kMaxEpochSats)
        return kNoEventRow;
    const int row = m_eventRowCount++;
    m_satRow[index] = static_cast<uint8_t>(row);
    m_rowSat[row] = static_cast<uint8_t>(index);
    return row;
}

EpochEventList* CRtkEngine::EventListFor(int kind)
{
    if (m_eventListIndex >= kEventLists)
        return nullptr;
    EpochEventList* list = &m_events[m_eventListIndex];
    if (list->kind != 0 && list->kind != kind) {
        // A new kind opens the next list; the tenth list is the last.
        if (m_eventListIndex + 1 >= kEventLists)
            return nullptr;
        list = &m_events[++m_eventListIndex];
        list->ClearIds();
    }
    list->kind = kind;
    return list;
}

void CRtkEngine::StoreEvent(int kind, int index, uint8_t code, double value1, uint8_t code2, int32_t value2Mm)
{
    const int row = EventSlotOf(index);
    if (row < 0 || row >= kMaxEpochSats)
        return;
    EpochEventList* list = EventListFor(kind);
    if (list == nullptr)
        return;
    list->code[row] = code;
    list->value1Mm[row] = EventMillimetres(value1);
    list->code2[row] = code2;
    list->value2Mm[row] = value2Mm;
    ++list->count;
}

void CRtkEngine::AddEpochEvent(int kind, int index, bool marked, double value1, uint8_t code2, double value2)
{
    StoreEvent(kind, index, marked ? kMarked : 0, value1, code2, EventMillimetres(value2));
}

void CRtkEngine::AddEpochEventB(int kind, int index, uint8_t code, double value1, uint8_t code2, double value2)
{
    StoreEvent(kind, index, code, value1, code2, EventMillimetres(value2));
}

void CRtkEngine::AddEpochEventC(int kind, int index, bool marked, double value)
{
    StoreEvent(kind, index, marked ? kMarked : 0, value, 0, 0);
}

int CRtkEngine::FormatEventCell(const EpochEventList& list, int row, char* cell, int size) const
{
    const int k = list.kind;
    const uint8_t c = list.code[row];
    const int a = c & 0x7F;
    const char mark = (c & kMarked) ? '*' : ' ';
    const double d1 = list.value1Mm[row] / 1000.0;
    const double d2 = list.value2Mm[row] / 1000.0;
    const uint8_t c2 = list.code2[row];
    const bool empty = a == kEmptyCode;
    switch (k) {
    case 9: {
        if (empty)
            return std::snprintf(cell, size, "   ,-------,   ,-------; ");
        char first[24];
        char second[24];
        if (a == 0)
            std::snprintf(first, sizeof first, "---,-------");
        else
            std::snprintf(first, sizeof first, "%c1%c,%7.3lf", LetterOf(a), mark, d1);
        if ((c2 & 0x7F) == 0)
            std::snprintf(second, sizeof second, "---,-------");
        else
            std::snprintf(second, sizeof second, "%c2%c,%7.3lf", LetterOf(c2 & 0x7F), (c2 & kMarked) ? '*' : ' ',
                          d2);
        return std::snprintf(cell, size, "%s,%s; ", first, second);
    }
    case 10:
    case 11:
        if (empty)
            return std::snprintf(cell, size, "   ,-------,-------; ");
        return std::snprintf(cell, size, "%c1%c,%7.3lf,%7.3lf; ", LetterOf(k), static_cast<char>(c2), d1, d2);
    case 18:
        if (empty)
            return std::snprintf(cell, size, "   ,-------; ");
        return std::snprintf(cell, size, "%c1 ,%7.3lf; ", LetterOf(18), d1);
    case 15:
        if (empty)
            return std::snprintf(cell, size, "EW ,-------,-------; ");
        return std::snprintf(cell, size, "EW%c,%7.3lf,%7.3lf; ", mark, d1, d2);
    case 12:
    case 13:
    case 14:
        if (empty)
            return std::snprintf(cell, size, "R--,-------; ");
        return std::snprintf(cell, size, "R%d%c,%7.2lf; ", k - 11, mark, list.value1Mm[row] / 1000.0 / 100.0);
    case 16:
        if (empty)
            return std::snprintf(cell, size, "   ,-------,-------; ");
        return std::snprintf(cell, size, "Io%c,%7.3lf,%7.3lf; ", mark, d1, d2);
    case 4:
        if (empty)
            return std::snprintf(cell, size, "   ,-------, ------; ");
        return std::snprintf(cell, size, "I1%c,%7.3lf,%7.3lf; ", mark, d1, d2);
    case 1:
        if (empty)
            return std::snprintf(cell, size, "   ,-------, ------; ");
        return std::snprintf(cell, size, "I%c%c,%7.3lf,%7.3lf; ", static_cast<char>(c2), mark, d1, d2);
    default:
        if (empty)
            return std::snprintf(cell, size, "   ,-------; ");
        return std::snprintf(cell, size, "%c1%c,%7.3lf; ", LetterOf(k), mark, d1);
    }
}

void CRtkEngine::PrintResidualTable()
{
    if (!m_log.Keeps(kEngineLogLevel))
        return;
    int lists = m_eventListIndex;
    if (lists < kEventLists && m_events[lists].kind != 0)
        ++lists;
    for (int r = 0; r < m_eventRowCount && r < kMaxEpochSats; ++r) {
        m_log.Printf(kEngineLogLevel, "  %2d #%3d; ", r + 1, m_rowSat[r]);
        for (int l = 0; l < lists; ++l) {
            char cell[64];
            FormatEventCell(m_events[l], r, cell, sizeof cell);
            m_log.Printf(kEngineLogLevel, "%s", cell);
        }
        m_log.Printf(kEngineLogLevel, "\n");
    }
}

}  // namespace kinra
