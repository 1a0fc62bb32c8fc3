/*
 * Serves a pseudo-terminal as the PC's serial line from a single poll loop. Bytes read from the
 * master go, at once or after the paced line has let them through, to the record counter and then
 * to the engine. Output comes back through SendReply into a queue of due times, which Flush works
 * off from the front. A close asked for by the engine takes the same queue, and HangUp then
 * replaces the pty and moves the link to the new device. Open must succeed before Run, which polls
 * the master that Open creates.
 */
#include "serial_front.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "link/serial_port_posix.h"

namespace pbx::sim {

namespace {
constexpr uint8_t WakeUp = 0x1B;
bool StartsFrame(uint8_t b) { return b == 0x02 || b == 0x03; }
std::string Errno() { return std::strerror(errno); }
}  // namespace

// ---- record counter ----

void TSerialRecordCounter::Feed(const ByteString& bytes) {
    for (char c : bytes) Take(static_cast<uint8_t>(c));
}

void TSerialRecordCounter::Take(uint8_t b) {
    switch (State) {
        case TState::Frame:
            ++Size;
            // A 10 at offset 3 makes a frame of 15 bytes, which 117 bytes of fill complete to a
            // record. The smallest length is 5, so the frame cannot end on this byte.
            if (Size == 4) Length = std::size_t{b} + 5;  // the body length is read from offset 3
            if (Length != 0 && Size == Length) {
                // From a length byte of 127 on (127 + 5 = 132) there is no room for fill, and the
                // size counted can exceed 132.
                if (Size >= Record)
                    End();  // a frame that fills its record by itself
                else
                    State = TState::Fill;
            }
            return;
        case TState::Fill:
            if (b == 0x00) {
                ++Size;
                if (Size >= Record) End();
                return;
            }
            End();  // the next message starts: this record was short
            // Leaves the switch instead of returning, because b itself must still be classed below
            // as a wake-up, a frame start or a stray byte.
            break;
        case TState::Idle: break;
    }
    // Reached only outside a frame; a 0x1B within one is counted as frame data.
    if (b == WakeUp) {
        ++WakeUps;
    } else if (StartsFrame(b)) {
        State = TState::Frame;
        Size = 1;
        Length = 0;
    } else {
        ++StrayBytes;
    }
}

void TSerialRecordCounter::End() {
    ++Sizes[Size];
    State = TState::Idle;
    Size = 0;
    Length = 0;
}

void TSerialRecordCounter::Flush() {
    // A frame cut off midway is counted too, with the size it had reached.
    if (State != TState::Idle) End();
}

// Counts ended records only; one in progress is missing until Flush.
uint64_t TSerialRecordCounter::Frames() const {
    uint64_t n = 0;
    for (const auto& [size, count] : Sizes) n += count;
    return n;
}

std::string TSerialRecordCounter::Summary() const {
    std::string sizes;
    for (const auto& [size, count] : Sizes) {
        if (!sizes.empty()) sizes += ' ';
        sizes += std::to_string(size) + "x" + std::to_string(count);
    }
    return "PC frames " + std::to_string(Frames()) + ", sizes " + (sizes.empty() ? "none" : sizes) +
           ", wake-up bytes " + std::to_string(WakeUps) + ", stray bytes " + std::to_string(StrayBytes);
}

// ---- front ----

TSerialFront::TSerialFront(TPbxEngine& engine, int latencyMs, bool verbose, long lineBps)
    : Engine(engine), Latency(latencyMs), Verbose(verbose), ToPc(lineBps), Arriving(lineBps) {}

TSerialFront::~TSerialFront() {
    if (!LinkPath.empty()) {
        char target[PATH_MAX];
        ssize_t n = ::readlink(LinkPath.c_str(), target, sizeof target - 1);
        // Another process may have pointed the link elsewhere since, and then it stays. readlink
        // adds no terminating zero, so the string is built from the returned length.
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == SlavePath) ::unlink(LinkPath.c_str());
    }
    ClosePty();
}

void TSerialFront::Open(const std::string& linkPath) {
    struct stat st{};
    if (::lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        throw std::runtime_error(linkPath + " exists and is not a symbolic link; remove it or choose another path");
    CreatePty();
    // Set only now, so that after a refused path or a failed CreatePty the destructor leaves the
    // path alone.
    LinkPath = linkPath;
    PointLink();
}

void TSerialFront::CreatePty() {
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open a pseudo-terminal: " + Errno());
    char name[128];
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
        // Kept before close, which may change errno.
        std::string why = Errno();
        ::close(fd);
        throw std::runtime_error("cannot set up the pseudo-terminal: " + why);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Hold the line's other side open in raw mode: no echo of our replies
    // before the PC has configured it, no hang-up while the PC has it closed,
    // and its settings stay readable.
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        std::string why = Errno();
        ::close(fd);
        throw std::runtime_error(std::string("cannot open ") + name + ": " + why);
    }
    // The settings belong to the terminal, not to this temporary port, so they also hold for the
    // descriptor kept in HeldSlave.
    TPosixSerialPort raw;
    if (!raw.Open(name) || !raw.Configure(TSerialLine{})) {
        int e = raw.LastError();
        ::close(slave);
        ::close(fd);
        throw std::runtime_error(std::string("cannot set up ") + name + ": " + std::strerror(e));
    }
    // The members change only after the last step that can fail; until then each error path closes
    // the local descriptors itself.
    Master = fd;
    HeldSlave = slave;
    SlavePath = name;
}

void TSerialFront::ClosePty() {
    if (HeldSlave >= 0) ::close(HeldSlave);
    if (Master >= 0) ::close(Master);
    // Makes a second call harmless: the destructor closes again after a HangUp that could not
    // create its new pty.
    HeldSlave = Master = -1;
}

// The temporary name is in the link's own directory, so the rename stays on one file system, and
// the process id keeps two simulators apart.
void TSerialFront::PointLink() {
    // A new link beside the old one, then renamed over it: the path never dangles.
    const std::string temp = LinkPath + ".pbxsim-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(SlavePath.c_str(), temp.c_str()) != 0)
        throw std::runtime_error("cannot create the link " + temp + ": " + Errno());
    if (::rename(temp.c_str(), LinkPath.c_str()) != 0) {
        std::string why = Errno();
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot point " + LinkPath + " at " + SlavePath + ": " + why);
    }
}

std::string TSerialFront::LineText() const {
    TSerialLine line;
    if (Master < 0 || !ReadSerialLine(Master, line)) return "unknown";
    std::string text = std::to_string(line.Baud) + " " + std::to_string(line.DataBits) + line.Parity +
                       std::to_string(line.StopBits);
    if (line.HardwareFlow) text += " RTS/CTS";
    if (line.SoftwareFlow) text += " XON/XOFF";
    return text;
}

// Only queues, so the engine may call it from within Receive; Flush does the writing. With 50 ms
// latency, 96 bytes at 9600 bps on an idle line are due after 50 + 100 = 150 ms.
void TSerialFront::SendReply(const ByteString& bytes) {
    // The PC has the reply when its last byte has crossed the line.
    Queue.push_back({ToPc.Through(TClock::now() + Latency, bytes.size()), bytes, false});
}

int TSerialFront::PollTimeoutMs() const {
    // Nothing is pending, so poll may wait without a limit.
    if (Queue.empty() && Arriving.Empty()) return -1;
    TClock::time_point due = TClock::time_point::max();
    // The front alone counts, since Flush never looks past it.
    if (!Queue.empty()) due = Queue.front().Due;
    if (!Arriving.Empty()) due = std::min(due, Arriving.NextDue());
    // Rounded up: 0.4 ms cut to 0 would make the loop spin until the item is due.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - TClock::now());
    // An overdue item gives 0, because poll takes a negative timeout as no limit.
    return wait.count() < 0 ? 0 : static_cast<int>(wait.count());
}

void TSerialFront::Run(int stopFd) {
    for (;;) {
        // Built anew on each turn, as HangUp changes Master.
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {Master, POLLIN, 0}};
        // While a hang-up is pending the master is left out: its unread bytes would wake poll
        // again and again.
        const nfds_t count = Closing ? 1 : 2;
        const int ready = ::poll(fds, count, PollTimeoutMs());
        if (ready < 0 && errno != EINTR) throw std::runtime_error("poll: " + Errno());
        if (ready > 0) {
            // A stop ends the loop at once; replies still queued are not sent.
            if (fds[0].revents != 0) break;
            if (count == 2 && fds[1].revents != 0) ReadPc();
        }
        // Also runs after a timeout or an interrupted poll, which is how due items get sent
        // without new input.
        Flush();
    }
    Records.Flush();
}

void TSerialFront::ReadPc() {
    char buffer[65536];
    const ssize_t n = ::read(Master, buffer, sizeof buffer);
    if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        // Cannot happen while we hold the other side; start over with a fresh line.
        std::cerr << "pbxsim: serial line failed (" << (n == 0 ? "end" : Errno()) << "); new line" << std::endl;
        HangUp();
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

void TSerialFront::TakePc(const ByteString& bytes) {
    // Compared after Feed to see whether these bytes held a wake-up, the moment to log the PC's
    // line settings.
    const uint64_t wakeUps = Records.WakeUps;
    Records.Feed(bytes);
    if (Verbose && Records.WakeUps != wakeUps) std::cerr << "pbxsim: PC line " << LineText() << std::endl;
    Engine.Receive(bytes);
    if (Engine.CloseRequested()) {
        Closing = true;
        // Replies queued earlier still go first: with one due in 300 ms and the hang-up in 50 ms,
        // the hang-up waits behind it.
        Queue.push_back({TClock::now() + Latency, {}, true});
    }
}

void TSerialFront::Flush() {
    // Arrivals come before the queue, so a reply due at once leaves in the same pass. A close
    // request ends the taking, and HangUp drops the rest.
    ByteString bytes;
    while (!Closing && Arriving.TakeDue(TClock::now(), bytes)) TakePc(bytes);
    while (!Queue.empty() && Queue.front().Due <= TClock::now()) {
        // Moved out and popped before use, because HangUp clears the queue.
        TQueued item = std::move(Queue.front());
        Queue.pop_front();
        if (item.Close) {
            HangUp();
            continue;
        }
        WriteAll(item.Bytes);
    }
}

void TSerialFront::WriteAll(const ByteString& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(Master, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // The line is full: the PC is not reading. Wait a little, then give up on this reply.
            pollfd p{Master, POLLOUT, 0};
            // The second starts again after each write that makes progress, so it limits one stall
            // and not the whole reply. Part of a reply given up may already have been sent.
            if (::poll(&p, 1, 1000) > 0) continue;
        }
        std::cerr << "pbxsim: serial reply of " << bytes.size() << " bytes not sent: the PC does not read"
                  << std::endl;
        return;
    }
}

void TSerialFront::HangUp() {
    // The line goes down (the PC's port sees a hang-up) and a fresh one comes up
    // at the same path for the next connection.
    Records.Flush();
    // What is still queued or arriving belongs to the old connection and must not reach the new
    // line.
    Queue.clear();
    Arriving.Clear();
    // Lets Run poll the master again, by then the new one.
    Closing = false;
    ClosePty();
    CreatePty();
    PointLink();
    // Told last, so that anything the engine sends in response is queued for the new line.
    Engine.ConnectionClosed();
    if (Verbose) std::cerr << "pbxsim: serial line hung up; new line " << SlavePath << std::endl;
}

void ServeSerialLine(TPbxEngine& engine, std::function<void(const ByteString&)>& reply, const std::string& linkPath,
                     int latencyMs, bool verbose, int stopFd, long lineBps) {
    TSerialFront front(engine, latencyMs, verbose, lineBps);
    reply = [&front](const ByteString& bytes) { front.SendReply(bytes); };
    front.Open(linkPath);
    // endl flushes, so a program waiting for this line on a pipe gets it at once.
    std::cout << "pbxsim: serial line " << linkPath << " (" << front.DevicePath() << ")" << std::endl;
    front.Run(stopFd);
    std::cerr << "pbxsim: serial: " << front.Counter().Summary() << ", line " << front.LineText() << std::endl;
    // The callback refers to the local front, which is destroyed on return.
    reply = nullptr;
}

}  // namespace pbx::sim
