/*
 * Drives a serial line through termios, with poll doing the waiting on a non-blocking descriptor.
 * Open checks and locks the device and Configure then sets the line; after that one thread can
 * alternate WaitForInput and Receive while another writes, each side reporting through its own
 * error value. A pipe made in the constructor lets CancelWait end a blocked wait from another
 * thread. Fd is a plain int that both sides read, so Open and Close belong to moments when no
 * other thread is using the port.
 */
#ifndef _WIN32
#include "link/serial_port_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>

namespace pbx {

namespace {

struct SpeedEntry {
    int Baud;
    speed_t Code;
};

constexpr SpeedEntry SpeedTable[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},       {200, B200},
    {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},     {4800, B4800},
    {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

bool SpeedCode(int baud, speed_t& code) {
    for (const auto& e : SpeedTable)
        if (e.Baud == baud) {
            code = e.Code;
            return true;
        }
    return false;
}

int BaudOf(speed_t code) {
    for (const auto& e : SpeedTable)
        if (e.Code == code) return e.Baud;
    return 0;
}

// poll() that resumes after signals, counting the time already spent.
int PollFor(pollfd* fds, nfds_t count, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int r = ::poll(fds, count, timeoutMs);
        if (r >= 0 || errno != EINTR) return r;
        // Only a positive time-out shrinks: 500 ms interrupted after 200 continues with 300. Zero
        // stays a single look, and a negative value keeps waiting without limit.
        if (timeoutMs > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeoutMs = left > 0 ? static_cast<int>(left) : 0;
        }
    }
}

// Close-on-exec keeps the pipe out of child programs; non-blocking mode keeps CancelWait from
// hanging on a full pipe.
void SetFdFlags(int fd) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

std::string SerialPortName(int comPort) { return comPort >= 1 ? "/dev/ttyS" + std::to_string(comPort - 1) : ""; }

std::string SerialDevicePath(const std::string& name) {
    bool com = name.size() > 3 && std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
               std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
               std::toupper(static_cast<unsigned char>(name[2])) == 'M';
    if (com) {
        for (std::size_t i = 3; i < name.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(name[i]))) com = false;
    }
    if (!com) return name;
    // Nine characters leave at most six digits, which fit an int in std::stoi. "COM3" becomes
    // /dev/ttyS2, and "COM0" gives an empty path, which Open reports as ENOENT.
    if (name.size() > 9) return "";  // no such port number
    return SerialPortName(std::stoi(name.substr(3)));
}

std::unique_ptr<TSerialPort> CreatePlatformSerialPort() { return std::make_unique<TPosixSerialPort>(); }

TPosixSerialPort::TPosixSerialPort() {
    int fds[2];
    if (::pipe(fds) != 0) {
        WakeError = errno ? errno : EMFILE;
    } else {
        WakeRead = fds[0];
        WakeWrite = fds[1];
        SetFdFlags(WakeRead);
        SetFdFlags(WakeWrite);
    }
}

TPosixSerialPort::~TPosixSerialPort() {
    Close();
    if (WakeRead >= 0) ::close(WakeRead);
    if (WakeWrite >= 0) ::close(WakeWrite);
}

bool TPosixSerialPort::Open(const std::string& name) {
    Close();
    if (WakeRead < 0) {
        // Without its wake-up pipe the receive thread could never be stopped.
        SetError(WakeError);
        return false;
    }
    std::string path = SerialDevicePath(name);
    if (path.empty()) {
        SetError(ENOENT);
        return false;
    }
    // Non-blocking: opening must not wait for the carrier, and reads are driven by poll.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetError(errno);
        return false;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        SetError(ENOTTY);
        return false;
    }
    // One program on a line at a time: a second one would take the PBX's
    // replies away from the first in the middle of a write. The lock is
    // released when the port is closed (or the program ends).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        SetError(EBUSY);
        return false;
    }
    // Fd is set only after the checks have passed, so a failed Open leaves the port closed.
    Fd = fd;
    SetError(0);
    SetReceiveError(0);
    return true;
}

bool TPosixSerialPort::Configure(const TSerialLine& line) {
    if (Fd < 0) {
        SetError(EBADF);
        return false;
    }
    termios t{};
    if (::tcgetattr(Fd, &t) != 0) {
        SetError(errno);
        return false;
    }
    if (!SerialLineToTermios(line, t)) {
        SetError(EINVAL);
        return false;
    }
    if (::tcsetattr(Fd, TCSANOW, &t) != 0) {
        SetError(errno);
        return false;
    }
    // Bytes left over from an earlier user of the port are not ours.
    ::tcflush(Fd, TCIOFLUSH);
    SetError(0);
    return true;
}

void TPosixSerialPort::Close() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
}

TSerialWait TPosixSerialPort::WaitForInput() {
    // The wake pipe takes slot 0, so without an open port the wait can cover it alone. Its result
    // is also tested first, so a cancel wins over waiting input.
    pollfd fds[2] = {{WakeRead, POLLIN, 0}, {Fd, POLLIN, 0}};
    int r = PollFor(fds, Fd >= 0 ? 2 : 1, -1);
    if (r < 0) {
        SetReceiveError(errno);
        return TSerialWait::Failed;
    }
    if (fds[0].revents & POLLIN) return TSerialWait::Woken;  // the byte stays: later waits end at once too
    if (fds[1].revents & POLLIN) return TSerialWait::Input;  // also on hang-up: Receive sees the end
    if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        SetReceiveError(EIO);
        return TSerialWait::Failed;
    }
    return TSerialWait::Input;
}

// Nothing reads the pipe empty, so after this call the object stays cancelled even when the port
// is closed and opened again. A write refused because the pipe is full needs no retry: the bytes
// already in it wake the wait.
void TPosixSerialPort::CancelWait() {
    if (WakeWrite < 0) return;
    char b = 1;
    while (::write(WakeWrite, &b, 1) < 0 && errno == EINTR) {
    }
}

int TPosixSerialPort::WaitingBytes() {
    int n = 0;
    if (Fd < 0 || ::ioctl(Fd, FIONREAD, &n) != 0) return 0;
    return n;
}

// An empty result has two meanings, told apart by ReceiveError: 0 when nothing came in time,
// non-zero when the line failed. One call returns at most 4096 bytes; the rest stays queued for
// the next.
ByteString TPosixSerialPort::Receive(int timeoutMs) {
    if (Fd < 0) {
        SetReceiveError(EBADF);
        return {};
    }
    pollfd p{Fd, POLLIN, 0};
    int r = PollFor(&p, 1, timeoutMs);
    if (r < 0) {
        SetReceiveError(errno);
        return {};
    }
    if (r == 0) {
        SetReceiveError(0);
        return {};
    }
    char buffer[4096];
    ssize_t n;
    do {
        n = ::read(Fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        SetReceiveError(0);
        return ByteString(buffer, static_cast<std::size_t>(n));
    }
    // With VMIN and VTIME at 0, a read on an idle line may return 0 as well; 0 can count as a
    // hang-up here only because poll reported the descriptor first.
    if (n == 0) {
        SetReceiveError(EIO);  // the other end hung up
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        SetReceiveError(0);
    } else {
        SetReceiveError(errno);
    }
    return {};
}

bool TPosixSerialPort::CanWrite(int timeoutMs) {
    if (Fd < 0) return false;
    pollfd p{Fd, POLLOUT, 0};
    return PollFor(&p, 1, timeoutMs) > 0 && (p.revents & POLLOUT);
}

bool TPosixSerialPort::Write(const ByteString& bytes) {
    if (Fd < 0) {
        SetError(EBADF);
        return false;
    }
    // The driver may take only part of the data: if it accepts 255 of 300 bytes, the next write
    // sends the other 45 from offset 255. After a failure, bytes already accepted are not taken
    // back.
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(Fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The driver's buffer is full: the rest follows once it takes more.
            if (CanWrite(500)) continue;
            // The 500 ms run afresh after each accepted part, so a slow line passes and one that
            // takes nothing for that long fails.
            SetError(EAGAIN);
            return false;
        }
        SetError(n < 0 ? errno : EIO);
        return false;
    }
    SetError(0);
    return true;
}

bool TPosixSerialPort::OutputPending() {
    int n = 0;
    // A port that cannot be asked counts as drained, so a loop waiting for the output to go ends
    // when the line fails.
    if (Fd < 0 || ::ioctl(Fd, TIOCOUTQ, &n) != 0) return false;
    return n > 0;
}

bool TPosixSerialPort::ModemStatus(int& lines) {
    lines = 0;
    int bits = 0;
    if (Fd < 0 || ::ioctl(Fd, TIOCMGET, &bits) != 0) return false;
    if (bits & TIOCM_DSR) lines |= ModemDsr;
    if (bits & TIOCM_CTS) lines |= ModemCts;
    if (bits & TIOCM_CAR) lines |= ModemDcd;
    if (bits & TIOCM_RNG) lines |= ModemRi;
    return true;
}

// The values are all checked before the first change, so a false result leaves t untouched.
bool SerialLineToTermios(const TSerialLine& line, termios& t) {
    speed_t speed;
    if (!SpeedCode(line.Baud, speed) || (line.DataBits != 7 && line.DataBits != 8) ||
        (line.StopBits != 1 && line.StopBits != 2))
        return false;
    tcflag_t parity;
    switch (line.Parity) {
        case 'N': parity = 0; break;
        case 'O': parity = PARENB | PARODD; break;
        case 'E': parity = PARENB; break;
        case 'M': parity = PARENB | CMSPAR | PARODD; break;  // stick parity, always 1
        case 'S': parity = PARENB | CMSPAR; break;           // stick parity, always 0
        default: return false;
    }
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    // Old flags must go first, since the settings below are only ORed in: two stop bits would
    // survive a change to one. For 7E1 the next line adds CS7, CLOCAL, CREAD and PARENB; CLOCAL
    // makes the driver ignore the carrier line.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= (line.DataBits == 7 ? CS7 : CS8) | CLOCAL | CREAD | parity;
    if (line.StopBits == 2) t.c_cflag |= CSTOPB;
    if (line.HardwareFlow) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (line.SoftwareFlow) t.c_iflag |= IXON | IXOFF;
    t.c_cc[VMIN] = 0;  // reads never block: the receive thread waits in poll()
    t.c_cc[VTIME] = 0;
    return true;
}

// Baud is written before the speed is judged, so after a false result line holds 0 there and its
// other fields are unchanged.
bool SerialLineFromTermios(const termios& t, TSerialLine& line) {
    line.Baud = BaudOf(::cfgetospeed(&t));
    if (line.Baud == 0) return false;
    switch (t.c_cflag & CSIZE) {
        case CS5: line.DataBits = 5; break;
        case CS6: line.DataBits = 6; break;
        case CS7: line.DataBits = 7; break;
        default: line.DataBits = 8; break;
    }
    if (!(t.c_cflag & PARENB))
        line.Parity = 'N';
    else if (t.c_cflag & CMSPAR)
        line.Parity = (t.c_cflag & PARODD) ? 'M' : 'S';
    else
        line.Parity = (t.c_cflag & PARODD) ? 'O' : 'E';
    line.StopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    line.HardwareFlow = (t.c_cflag & CRTSCTS) != 0;
    // Either flag alone counts as software flow, while SerialLineToTermios sets both, so a
    // one-sided setting does not survive a round trip.
    line.SoftwareFlow = (t.c_iflag & (IXON | IXOFF)) != 0;
    return true;
}

bool ReadSerialLine(int fd, TSerialLine& line) {
    termios t{};
    return ::tcgetattr(fd, &t) == 0 && SerialLineFromTermios(t, line);
}

}  // namespace pbx
#endif
