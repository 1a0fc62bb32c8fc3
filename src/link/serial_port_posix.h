#pragma once
// The serial port on POSIX systems: termios, poll and the modem-line ioctls.
// Every termios call of the program is in serial_port_posix.cpp.
#ifndef _WIN32
#include <termios.h>

#include <atomic>
#include <string>

#include "link/serial_port.h"

namespace pbx {

class TPosixSerialPort : public TSerialPort {
public:
    TPosixSerialPort();
    ~TPosixSerialPort() override;
    TPosixSerialPort(const TPosixSerialPort&) = delete;
    TPosixSerialPort& operator=(const TPosixSerialPort&) = delete;

    bool Open(const std::string& name) override;
    bool Configure(const TSerialLine& line) override;
    bool IsOpen() const override { return Fd >= 0; }
    int LastError() const override { return Error.load(); }
    int ReceiveError() const override { return RecvError.load(); }
    void Close() override;

    TSerialWait WaitForInput() override;
    void CancelWait() override;
    int WaitingBytes() override;
    ByteString Receive(int timeoutMs) override;

    bool CanWrite(int timeoutMs) override;
    bool Write(const ByteString& bytes) override;
    bool OutputPending() override;
    bool ModemStatus(int& lines) override;

private:
    void SetError(int e) { Error.store(e); }
    void SetReceiveError(int e) { RecvError.store(e); }

    int Fd = -1;
    int WakeRead = -1;   // self-pipe that wakes WaitForInput
    int WakeWrite = -1;
    int WakeError = 0;   // why the self-pipe could not be made
    std::atomic<int> Error{0};      // open, configure and the sending side
    std::atomic<int> RecvError{0};  // the receiving side
};

// The termios flags for a line, over raw mode; false when the line has a value
// the port cannot take.
bool SerialLineToTermios(const TSerialLine& line, termios& t);
// The line that termios flags describe; false for a non-standard speed.
bool SerialLineFromTermios(const termios& t, TSerialLine& line);

// Reads the line settings of an open terminal (a port or either side of a
// pseudo-terminal). False when fd is not a terminal or the speed is not one of
// the standard rates.
bool ReadSerialLine(int fd, TSerialLine& line);

}  // namespace pbx
#endif
