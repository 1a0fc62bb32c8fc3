#include "tcp_front.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "sim_socket.h"

namespace pbx::sim {

TTcpFront::TTcpFront(TPbxEngine& engine, int latencyMs, bool verbose, long lineBps)
    : Engine(engine), Latency(latencyMs), Verbose(verbose), ToPc(lineBps), Arriving(lineBps) {}

TTcpFront::~TTcpFront() {
    CloseSocket(SessionFd);
    CloseSocket(ListenFd);
}

int TTcpFront::Listen(const std::string& host, int port) {
    int bound = 0;
    ListenFd = ListenOn(host, port, bound);
    return bound;
}

void TTcpFront::SendReply(const ByteString& bytes) {
    // On a paced line the PC has the reply when its last byte is through.
    Queue.push_back({ToPc.Through(TClock::now() + Latency, bytes.size()), bytes, false});
}

int TTcpFront::PollTimeoutMs() const {
    if (Queue.empty() && Arriving.Empty()) return -1;
    TClock::time_point due = TClock::time_point::max();
    if (!Queue.empty()) due = Queue.front().Due;
    if (!Arriving.Empty()) due = std::min(due, Arriving.NextDue());
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - TClock::now());
    return wait.count() < 0 ? 0 : static_cast<int>(wait.count());
}

void TTcpFront::Run() {
    for (;;) {
        const TReadable ready = WaitReadable(ListenFd, Closing ? NoSocket : SessionFd, PollTimeoutMs());
        if (ready.Stop) return;
        // The session's own input first: a PC that logged out and
        // connects again at once must find the session ended.
        if (ready.Session) ReadSession();
        if (ready.Listener) Accept();
        Flush();
    }
}

void TTcpFront::Accept() {
    const TSocket fd = AcceptOn(ListenFd);
    if (fd == NoSocket) return;
    if (SessionFd != NoSocket && Engine.LoggedIn() && !Closing) {
        // What the session sent before this connection came (its log-out or
        // its end) decides whether it still holds the PBX.
        // (On a paced line that is also its end, read up to the close.)
        for (int reads = 0; SessionFd != NoSocket && reads < 64; ++reads) {
            if (!HasInput(SessionFd)) break;
            ReadSession();
        }
    }
    if (SessionFd != NoSocket && Engine.LoggedIn() && !Closing) {
        // One programming session at a time.
        std::cerr << "pbxsim: a second connection was refused while a session is logged in" << std::endl;
        CloseSocket(fd);
        return;
    }
    if (SessionFd != NoSocket) CloseSession("replaced by a new connection");
    SessionFd = fd;
    if (Verbose) std::cerr << "pbxsim: connection accepted" << std::endl;
}

void TTcpFront::ReadSession() {
    char buffer[65536];
    const long n = ReceiveSome(SessionFd, buffer, sizeof buffer);
    if (n <= 0) {
        if (n == -2) return;
        CloseSession(n == 0 ? "closed by the PC" : "receive error");
        return;
    }
    const ByteString bytes(buffer, static_cast<std::size_t>(n));
    if (Arriving.Limited()) {
        // The engine sees the bytes when they would have crossed the line.
        Arriving.Add(TClock::now(), bytes);
        return;
    }
    TakePc(bytes);
}

void TTcpFront::TakePc(const ByteString& bytes) {
    Engine.Receive(bytes);
    if (Engine.CloseRequested()) {
        Closing = true;
        Queue.push_back({TClock::now() + Latency, {}, true});
    }
}

void TTcpFront::Flush() {
    ByteString bytes;
    while (!Closing && SessionFd != NoSocket && Arriving.TakeDue(TClock::now(), bytes)) TakePc(bytes);
    while (!Queue.empty() && Queue.front().Due <= TClock::now()) {
        TQueued item = std::move(Queue.front());
        Queue.pop_front();
        if (SessionFd == NoSocket) continue;
        if (item.Close) {
            CloseSession("dropped by a fault");
            continue;
        }
        if (!SendAll(SessionFd, item.Bytes)) CloseSession("send error");
    }
}

void TTcpFront::CloseSession(const char* why) {
    if (SessionFd == NoSocket) return;
    CloseSocket(SessionFd);
    SessionFd = NoSocket;
    Closing = false;
    // Replies and bytes still queued belonged to the old session.
    Queue.clear();
    Arriving.Clear();
    Engine.ConnectionClosed();
    if (Verbose) std::cerr << "pbxsim: connection " << why << std::endl;
}

}  // namespace pbx::sim
