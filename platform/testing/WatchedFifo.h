// A FIFO that tells whether anything opened it, for tests only. A reader's
// plain open of a FIFO waits for a writer for ever; here a thread of the
// test waits to open it for writing, so such an open ends at once (the
// reader then finds an empty file) and the test fails instead of hanging.
// It works across processes: the program a test runs opens the same FIFO.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace vtest {

class WatchedFifo {
public:
    explicit WatchedFifo(std::filesystem::path path) : m_path(std::move(path)) {
        if (::mkfifo(m_path.c_str(), 0600) != 0) {
            ADD_FAILURE() << "cannot make the FIFO " << m_path;
            return;
        }
        m_writer = std::thread([this] {
            // Returns once a reader has opened the FIFO.
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
            if (!m_released) m_openedByOthers = true;
            if (fd >= 0) ::close(fd);
        });
    }
    ~WatchedFifo() { Release(); }
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;

    // Whether anything opened the FIFO for reading before this call; the
    // watching thread ends here (the test's own open lets it go).
    bool WasOpened() {
        Release();
        return m_openedByOthers;
    }

private:
    void Release() {
        if (!m_writer.joinable()) return;
        m_released = true;
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_writer.join();
        if (fd >= 0) ::close(fd);
    }

    std::filesystem::path m_path;
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_openedByOthers{false};
    std::thread m_writer;
};

}  // namespace vtest
