#include "core/DatumText.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Reference-counted slots; a slot's string never moves while it is referenced,
// so c_str() stays valid without holding the lock.
class CTextPool {
public:
    uint32_t Add(std::string_view text) {
        if (text.empty()) return 0;
        std::lock_guard lock(m_mutex);
        uint32_t index;
        if (!m_free.empty()) {
            index = m_free.back();
            m_free.pop_back();
        } else {
            index = static_cast<uint32_t>(m_slots.size());
            m_slots.push_back(std::make_unique<Slot>());
        }
        m_slots[index]->text.assign(text);
        m_slots[index]->refs = 1;
        return index + 1;
    }
    void AddRef(uint32_t handle) {
        if (handle == 0) return;
        std::lock_guard lock(m_mutex);
        ++m_slots[handle - 1]->refs;
    }
    void Release(uint32_t handle) {
        if (handle == 0) return;
        std::lock_guard lock(m_mutex);
        Slot& slot = *m_slots[handle - 1];
        if (--slot.refs == 0) {
            slot.text = std::string();
            m_free.push_back(handle - 1);
        }
    }
    const char* Text(uint32_t handle) {
        if (handle == 0) return "";
        std::lock_guard lock(m_mutex);
        return m_slots[handle - 1]->text.c_str();
    }

private:
    struct Slot {
        std::string text;
        uint32_t refs = 0;
    };
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<uint32_t> m_free;
};

// Never destroyed: records with static storage may release texts at exit.
CTextPool& Pool() {
    static CTextPool* pool = new CTextPool;
    return *pool;
}

}  // namespace

CDatumText::CDatumText(std::string_view text) : m_handle(Pool().Add(text)) {}

CDatumText::CDatumText(const CDatumText& other) : m_handle(other.m_handle) {
    Pool().AddRef(m_handle);
}

CDatumText& CDatumText::operator=(const CDatumText& other) {
    if (m_handle != other.m_handle) {
        Pool().AddRef(other.m_handle);
        Pool().Release(m_handle);
        m_handle = other.m_handle;
    }
    return *this;
}

CDatumText::~CDatumText() { Pool().Release(m_handle); }

const char* CDatumText::c_str() const { return Pool().Text(m_handle); }
