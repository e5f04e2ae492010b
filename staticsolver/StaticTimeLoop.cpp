#include "StaticTimeLoop.h"

#include <cstdlib>

namespace basalt {

bool CStaticTimeLoop::AllocateEpochTable(int capacity)
{
    FreeEpochTable();
    if (capacity <= 0) return true;
    // Zeroed by the allocator: a large table costs nothing until it is used.
    m_rows.reset(static_cast<tag_EpochInfo*>(std::calloc(size_t(capacity), sizeof(tag_EpochInfo))));
    if (!m_rows) return false;
    m_capacity = capacity;
    return true;
}

void CStaticTimeLoop::FreeRows::operator()(tag_EpochInfo* p) const { std::free(p); }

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
