// The name lookup of the TCP/IP link, the same on every platform.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "link/socket.h"

namespace pbx {

namespace {

std::atomic<HostResolver> gResolver{nullptr};

// One name lookup on its own thread. The connecting thread may stop waiting
// for it (a Close); the lookup then finishes alone and frees what it used.
struct TLookup {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    int Result = 0;
    int SavedErrno = 0;
    addrinfo* List = nullptr;
    bool Abandoned = false;
};

// The resolver's result as Connect reports it: 0, an errno, or -EAI_ code.
int ResolverError(int rc, int savedErrno) {
#ifdef EAI_SYSTEM
    if (rc == EAI_SYSTEM) return savedErrno ? savedErrno : EHOSTUNREACH;
#else
    (void)savedErrno;
#endif
    return rc < 0 ? rc : -rc;
}

}  // namespace

int ResolveHost(const std::string& host, const std::string& port, const TWakeChannel& wake, addrinfo*& list) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    list = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &list) == 0) return 0;
    list = nullptr;
    hints.ai_flags = AI_NUMERICSERV;
    auto lookup = std::make_shared<TLookup>();
    HostResolver resolver = gResolver.load();
    if (resolver == nullptr) resolver = ::getaddrinfo;
    try {
        std::thread([lookup, resolver, host, port, hints] {
            addrinfo* found = nullptr;
            errno = 0;
            const int rc = resolver(host.c_str(), port.c_str(), &hints, &found);
            const int e = errno;
            std::lock_guard<std::mutex> lock(lookup->Mutex);
            if (lookup->Abandoned) {
                if (rc == 0 && found) ::freeaddrinfo(found);
                return;
            }
            lookup->Finished = true;
            lookup->Result = rc;
            lookup->SavedErrno = e;
            lookup->List = rc == 0 ? found : nullptr;
            lookup->Done.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        return e.code().value() ? e.code().value() : EAGAIN;
    }
    std::unique_lock<std::mutex> lock(lookup->Mutex);
    for (;;) {
        // Short steps on the lookup, checking the wake channel between them.
        if (lookup->Done.wait_for(lock, std::chrono::milliseconds(20), [&] { return lookup->Finished; })) break;
        if (wake.Signalled()) {
            lookup->Abandoned = true;
            return ECANCELED;
        }
    }
    if (lookup->Result != 0) return ResolverError(lookup->Result, lookup->SavedErrno);
    list = lookup->List;
    return 0;
}


void SetHostResolver(HostResolver resolver) { gResolver.store(resolver); }

std::string ResolverErrorText(int error) {
#ifdef _WIN32
    return gai_strerrorA(-error);
#else
    return ::gai_strerror(error);
#endif
}

}  // namespace pbx
