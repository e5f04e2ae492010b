#include "StaticTimeLoop.h"

#include <cstring>
#include <new>

namespace basalt {

bool CStaticTimeLoop::AllocateEpochTable(int capacity)
{
    FreeEpochTable();
    if (capacity <= 0) return true;
    m_rows.reset(new (std::nothrow) tag_EpochInfo[size_t(capacity)]);
    if (!m_rows) return false;
    std::memset(m_rows.get(), 0, sizeof(tag_EpochInfo) * size_t(capacity));
    m_capacity = capacity;
    return true;
}

void CStaticTimeLoop::FreeEpochTable()
{
    m_rows.reset();
    m_capacity = 0;
}

double CStaticTimeLoop::EpochTime(int k) const
{
    const tag_EpochInfo* r = Row(k);
    return r ? r->time : 0.0;
}

double CStaticTimeLoop::ReceiveTime(int k) const
{
    const tag_EpochInfo* r = Row(k);
    return r ? r->time - r->baseClock : 0.0;
}

}  // namespace basalt
