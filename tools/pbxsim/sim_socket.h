#pragma once
// The calls of the simulator that differ between Linux and Windows: its
// sockets and its stop on Ctrl+C (and SIGTERM). sim_socket_posix.cpp and
// sim_socket_win32.cpp implement them; the LAN front's logic is shared
// (tcp_front.cpp).
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/byte_string.h"

namespace pbx::sim {

#ifdef _WIN32
using TSocket = std::uintptr_t;
#else
using TSocket = int;
#endif
inline constexpr TSocket NoSocket = static_cast<TSocket>(-1);

// From here on Ctrl+C (and SIGTERM where there is one) asks the simulator to
// stop instead of ending it. Throws std::runtime_error.
void InstallStopHandlers();
bool StopRequested();
// POSIX: a descriptor that turns readable once a stop was asked.
int StopFd();

// Listens on a numeric address; port 0 picks a free one, given back in
// boundPort. Throws std::runtime_error naming the address.
TSocket ListenOn(const std::string& host, int port, int& boundPort);
// The next connection, with TCP_NODELAY and a 5 s limit on each send (a PC
// that stops reading must not stall the simulator); NoSocket when none.
TSocket AcceptOn(TSocket listener);

struct TReadable {
    bool Stop = false;
    bool Listener = false;
    bool Session = false;  // bytes, the peer's close or an error
};
// Waits until a stop is asked or a socket is readable, at most timeoutMs
// (-1: no limit). session may be NoSocket.
TReadable WaitReadable(TSocket listener, TSocket session, int timeoutMs);
// Whether bytes (or the close) wait on the socket now.
bool HasInput(TSocket s);
// Bytes read (> 0), 0 when the peer closed, -1 on an error, -2 to try again.
long ReceiveSome(TSocket s, char* buffer, std::size_t size);
bool SendAll(TSocket s, const ByteString& bytes);
// Shuts the connection down both ways and closes it.
void CloseSocket(TSocket s);

}  // namespace pbx::sim
