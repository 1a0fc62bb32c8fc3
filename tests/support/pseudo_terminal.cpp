/*
 * Opens a pseudo-terminal pair and drives its master end with non-blocking I/O and poll, so a
 * silent peer cannot hang a test. Master stays -1 until every setup step has succeeded, which is
 * what Ok() reports. Reads then return nothing.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <gtest/gtest.h>

namespace pbx::test {

PseudoTerminal::PseudoTerminal() {
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave can be opened only after grantpt and unlockpt.
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
        if (fd >= 0) ::close(fd);
        ADD_FAILURE() << "no pseudo-terminal available";
        return;
    }
    char name[128];
    if (::ptsname_r(fd, name, sizeof name) != 0) {
        ::close(fd);
        ADD_FAILURE() << "ptsname failed";
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    Master = fd;
    Slave = name;
}

PseudoTerminal::~PseudoTerminal() {
    if (Held >= 0) ::close(Held);
    CloseMaster();
}

void PseudoTerminal::HoldSlave() {
    // O_NOCTTY keeps the slave from becoming the test's controlling terminal. Repeated calls keep
    // the first descriptor.
    if (Held < 0) Held = ::open(Slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

bool PseudoTerminal::Write(const ByteString& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(Master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{Master, POLLOUT, 0};
            // A full buffer gets one second to drain; after that the write counts as failed,
            // though part of the bytes may have gone out.
            if (::poll(&p, 1, 1000) <= 0) return false;
        }
    }
    return true;
}

ByteString PseudoTerminal::Read(std::size_t count, int timeoutMs) {
    ByteString out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < count) {
        // All reads share one deadline: with 500 ms allowed and a part after 200 ms, the next wait
        // is at most 300 ms.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        ByteString part = ReadOnce(static_cast<int>(left.count()));
        if (part.empty()) break;
        // A part can hold up to 4096 bytes, so the result may be longer than count.
        out += part;
    }
    return out;
}

ByteString PseudoTerminal::ReadOnce(int timeoutMs) {
    if (Master < 0) return {};
    pollfd p{Master, POLLIN, 0};
    // A hang-up with no data left sets no POLLIN and gives an empty result, just like a timeout.
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return {};
    char buffer[4096];
    ssize_t n = ::read(Master, buffer, sizeof buffer);
    return n > 0 ? ByteString(buffer, static_cast<std::size_t>(n)) : ByteString();
}

void PseudoTerminal::CloseMaster() {
    if (Master >= 0) ::close(Master);
    // Reset so that the destructor does not close the same number again.
    Master = -1;
}

}  // namespace pbx::test
