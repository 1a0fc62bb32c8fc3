// The serial port on Windows: a COM port opened for overlapped I/O, set up
// through its DCB and time-outs. The receive thread polls the port in short
// steps, sleeping on a cancel event between them.
#include <windows.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <utility>

#include "link/serial_port.h"
#include "platform/text_win32.h"

namespace pbx {

namespace {

// How long one step of a receive wait lasts: the longest a byte waits in the
// port before the link takes it.
constexpr DWORD kPollStepMs = 2;
// How long one read of the receive wait lasts before the wait checks again.
constexpr DWORD kWaitSliceMs = 1000;

// "COMn" with n from 1: n; else 0.
int ComNumber(const std::string& name) {
    if (name.size() < 4 || name.size() > 9) return 0;
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[static_cast<std::size_t>(i)])) != "COM"[i]) return 0;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// An event for one overlapped operation.
struct TOverlapped {
    OVERLAPPED Ov{};
    TOverlapped() { Ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~TOverlapped() {
        if (Ov.hEvent) ::CloseHandle(Ov.hEvent);
    }
    TOverlapped(const TOverlapped&) = delete;
    TOverlapped& operator=(const TOverlapped&) = delete;
};

class TWin32SerialPort : public TSerialPort {
public:
    TWin32SerialPort() { Cancel = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~TWin32SerialPort() override {
        Close();
        if (Cancel) ::CloseHandle(Cancel);
    }
    TWin32SerialPort(const TWin32SerialPort&) = delete;
    TWin32SerialPort& operator=(const TWin32SerialPort&) = delete;

    bool Open(const std::string& name) override {
        Close();
        if (!Cancel) return Fail(ENOMEM);
        const int n = ComNumber(name);
        if (n == 0 && name.size() >= 3 && SerialDevicePath(name).empty()) return Fail(ENOENT);
        // COM10 and above are reached only through the device namespace.
        const std::string device = n > 0 ? "\\\\.\\COM" + std::to_string(n) : name;
        // No sharing: one program on a line at a time, as a second one would
        // take the PBX's replies away from the first.
        Port = ::CreateFileW(WidePath(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
        if (Port == INVALID_HANDLE_VALUE) {
            const DWORD e = ::GetLastError();
            // Windows says "access denied" for a port another program holds.
            return Fail(e == ERROR_ACCESS_DENIED ? EBUSY : ErrnoFromWin32(e));
        }
        Error.store(0);
        RecvError.store(0);
        return true;
    }

    bool Configure(const TSerialLine& line) override {
        if (Port == INVALID_HANDLE_VALUE) return Fail(EBADF);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!::GetCommState(Port, &dcb)) return Fail(ErrnoFromWin32(::GetLastError()));
        if ((line.DataBits != 7 && line.DataBits != 8) || (line.StopBits != 1 && line.StopBits != 2))
            return Fail(EINVAL);
        dcb.BaudRate = static_cast<DWORD>(line.Baud);
        dcb.ByteSize = static_cast<BYTE>(line.DataBits);
        dcb.StopBits = line.StopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
        switch (line.Parity) {
            case 'N': dcb.Parity = NOPARITY; break;
            case 'O': dcb.Parity = ODDPARITY; break;
            case 'E': dcb.Parity = EVENPARITY; break;
            case 'M': dcb.Parity = MARKPARITY; break;
            case 'S': dcb.Parity = SPACEPARITY; break;
            default: return Fail(EINVAL);
        }
        dcb.fBinary = TRUE;
        dcb.fParity = line.Parity != 'N';
        dcb.fOutxCtsFlow = line.HardwareFlow;
        dcb.fRtsControl = line.HardwareFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;  // the PBX sees the PC through DTR
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = line.SoftwareFlow;
        dcb.fInX = line.SoftwareFlow;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        if (!::SetCommState(Port, &dcb)) return Fail(ErrnoFromWin32(::GetLastError()));
        // Reads return at once with what has arrived (see Read).
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;
        if (!::SetCommTimeouts(Port, &timeouts)) return Fail(ErrnoFromWin32(::GetLastError()));
        // Bytes left over from an earlier user of the port are not ours.
        ::PurgeComm(Port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
        Error.store(0);
        return true;
    }

    bool IsOpen() const override { return Port != INVALID_HANDLE_VALUE; }
    int LastError() const override { return Error.load(); }
    int ReceiveError() const override { return RecvError.load(); }

    void Close() override {
        if (Port != INVALID_HANDLE_VALUE) ::CloseHandle(Port);
        Port = INVALID_HANDLE_VALUE;
        Pending.clear();
    }

    TSerialWait WaitForInput() override {
        if (!Pending.empty()) return TSerialWait::Input;
        for (;;) {
            if (::WaitForSingleObject(Cancel, 0) == WAIT_OBJECT_0) return TSerialWait::Woken;
            ByteString got;
            const int rc = Read(got, kWaitSliceMs, true);
            if (rc < 0) return TSerialWait::Woken;
            if (rc > 0) {
                RecvError.store(rc);
                return TSerialWait::Failed;
            }
            if (!got.empty()) {
                Pending = std::move(got);
                return TSerialWait::Input;
            }
        }
    }

    void CancelWait() override {
        if (Cancel) ::SetEvent(Cancel);
    }

    int WaitingBytes() override {
        COMSTAT stat{};
        DWORD errors = 0;
        const int queued = Port != INVALID_HANDLE_VALUE && ::ClearCommError(Port, &errors, &stat) ? stat.cbInQue : 0;
        return static_cast<int>(Pending.size()) + queued;
    }

    ByteString Receive(int timeoutMs) override {
        if (Port == INVALID_HANDLE_VALUE) {
            RecvError.store(EBADF);
            return {};
        }
        RecvError.store(0);
        if (!Pending.empty()) return std::exchange(Pending, ByteString());
        ByteString got;
        const int rc = Read(got, timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 0, false);
        if (rc > 0) RecvError.store(rc);
        return got;
    }

    bool CanWrite(int) override { return Port != INVALID_HANDLE_VALUE; }

    bool Write(const ByteString& bytes) override {
        if (Port == INVALID_HANDLE_VALUE) return Fail(EBADF);
        std::lock_guard<std::mutex> lock(WriteLock);
        TOverlapped op;
        DWORD done = 0;
        if (!::WriteFile(Port, bytes.data(), static_cast<DWORD>(bytes.size()), &done, &op.Ov)) {
            if (::GetLastError() != ERROR_IO_PENDING) return Fail(ErrnoFromWin32(::GetLastError()));
            // The line takes about a millisecond a byte at 9600 bit/s; a write
            // that has not gone after the line's time plus 5 s never will.
            const DWORD limit = 5000 + static_cast<DWORD>(bytes.size());
            if (::WaitForSingleObject(op.Ov.hEvent, limit) != WAIT_OBJECT_0) {
                ::CancelIoEx(Port, &op.Ov);
                ::GetOverlappedResult(Port, &op.Ov, &done, TRUE);
                return Fail(ETIMEDOUT);
            }
            if (!::GetOverlappedResult(Port, &op.Ov, &done, FALSE)) return Fail(ErrnoFromWin32(::GetLastError()));
        }
        if (done != bytes.size()) return Fail(EIO);
        Error.store(0);
        return true;
    }

    bool OutputPending() override {
        COMSTAT stat{};
        DWORD errors = 0;
        return Port != INVALID_HANDLE_VALUE && ::ClearCommError(Port, &errors, &stat) && stat.cbOutQue > 0;
    }

    bool ModemStatus(int& lines) override {
        lines = 0;
        DWORD bits = 0;
        if (Port == INVALID_HANDLE_VALUE || !::GetCommModemStatus(Port, &bits)) return false;
        if (bits & MS_DSR_ON) lines |= ModemDsr;
        if (bits & MS_CTS_ON) lines |= ModemCts;
        if (bits & MS_RLSD_ON) lines |= ModemDcd;
        if (bits & MS_RING_ON) lines |= ModemRi;
        return true;
    }

private:
    bool Fail(int e) {
        Error.store(e);
        return false;
    }

    // Reads what has arrived, waiting up to timeoutMs for the first bytes. 0
    // (bytes or none in `got`), an errno value, or -1 when CancelWait ended
    // the wait (only when watching the cancel event). Each read returns at
    // once with what the port holds (interval time-out MAXDWORD, no total
    // time-out: the one read mode every driver, and wine on a pseudo-terminal,
    // serves alike); between reads the wait sleeps on the cancel event.
    int Read(ByteString& got, DWORD timeoutMs, bool watchCancel) {
        const ULONGLONG end = ::GetTickCount64() + timeoutMs;
        char buffer[4096];
        for (;;) {
            TOverlapped op;
            DWORD n = 0;
            bool cancelled = false;
            if (!::ReadFile(Port, buffer, sizeof buffer, &n, &op.Ov)) {
                if (::GetLastError() != ERROR_IO_PENDING) return ErrnoFromWin32(::GetLastError());
                // A driver that keeps the read until bytes come (wine on a
                // pseudo-terminal does) is waited for up to the time left.
                const ULONGLONG now = ::GetTickCount64();
                const DWORD left = static_cast<DWORD>(now < end ? end - now : 0);
                HANDLE handles[2] = {op.Ov.hEvent, Cancel};
                const DWORD w = ::WaitForMultipleObjects(watchCancel ? 2 : 1, handles, FALSE, left);
                if (w != WAIT_OBJECT_0) {
                    cancelled = w == WAIT_OBJECT_0 + 1;
                    ::CancelIoEx(Port, &op.Ov);
                }
                if (!::GetOverlappedResult(Port, &op.Ov, &n, TRUE) && ::GetLastError() != ERROR_OPERATION_ABORTED)
                    return ErrnoFromWin32(::GetLastError());
            }
            if (n > 0) {
                got.assign(buffer, n);
                return 0;
            }
            if (cancelled) return -1;
            const ULONGLONG now = ::GetTickCount64();
            if (now >= end) return 0;
            const DWORD step = static_cast<DWORD>(std::min<ULONGLONG>(end - now, kPollStepMs));
            if (::WaitForSingleObject(Cancel, step) == WAIT_OBJECT_0 && watchCancel) return -1;
        }
    }

    HANDLE Port = INVALID_HANDLE_VALUE;
    HANDLE Cancel = nullptr;
    ByteString Pending;  // bytes the receive wait read ahead, given out by the next Receive
    std::mutex WriteLock;
    std::atomic<int> Error{0};      // open, configure and the sending side
    std::atomic<int> RecvError{0};  // the receiving side
};

}  // namespace

std::string SerialPortName(int comPort) { return comPort >= 1 ? "COM" + std::to_string(comPort) : ""; }

std::string SerialDevicePath(const std::string& name) {
    const bool com = name.size() > 3 && ComNumber(name) != 0;
    if (!com) {
        // "COM0" and numbers too long for a port name are no port.
        const bool looksCom = name.size() > 3 && ComNumber(name.substr(0, 3) + "1") != 0 &&
                              name.find_first_not_of("0123456789", 3) == std::string::npos;
        return looksCom ? "" : name;
    }
    return name;
}

std::unique_ptr<TSerialPort> CreatePlatformSerialPort() { return std::make_unique<TWin32SerialPort>(); }

}  // namespace pbx
