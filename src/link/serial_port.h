#pragma once
// The serial port as the RS-232 link uses it, and the line settings tables of
// the connection settings. One implementation of TSerialPort per platform
// (serial_port_posix.cpp on POSIX, serial_port_win32.cpp on Windows); tests
// stand a double in.
#include <memory>
#include <string>

#include "link/byte_string.h"

namespace pbx {

// Line settings of a port. Parity letters: N none, O odd, E even, M mark, S space.
struct TSerialLine {
    int Baud = 9600;
    int DataBits = 8;
    char Parity = 'N';
    int StopBits = 1;
    bool HardwareFlow = true;   // RTS/CTS
    bool SoftwareFlow = false;  // XON/XOFF
    bool operator==(const TSerialLine&) const = default;
};

// The line settings for the four indexes stored in the connection settings,
// with RTS/CTS on and XON/XOFF off. False when an index is out of its table.
bool SerialLineFromIndexes(int speedIndex, int parityIndex, int wordLenIndex, int stopBitsIndex, TSerialLine& line);

// Table sizes, for checking settings.
inline constexpr int SerialSpeedCount = 5;     // 1200 2400 4800 9600 19200
inline constexpr int SerialParityCount = 5;    // N O E M S
inline constexpr int SerialWordLenCount = 2;   // 7 8
inline constexpr int SerialStopBitsCount = 2;  // 1 2

// What WaitForInput saw.
enum class TSerialWait { Input, Woken, Failed };

// Modem line bits as ModemStatus reports them.
enum : int { ModemDsr = 1, ModemCts = 2, ModemDcd = 4, ModemRi = 8 };

// A serial port. The receive side (WaitForInput, WaitingBytes, Receive) runs on
// the link's receive thread; Write, the output waits and ModemStatus run on the
// caller's thread at the same time; CancelWait may be called from any thread.
class TSerialPort {
public:
    virtual ~TSerialPort() = default;

    // Opens the port by name ("COMn" or, where the platform has device paths, a
    // path). False with LastError set when it cannot be opened.
    virtual bool Open(const std::string& name) = 0;
    // Applies the line settings and discards whatever the port had buffered.
    virtual bool Configure(const TSerialLine& line) = 0;
    virtual bool IsOpen() const = 0;
    // The platform's error number of the last Open, Configure or Write; 0 after success.
    virtual int LastError() const = 0;
    // The same for the receiving side (WaitForInput, Receive), which runs on
    // another thread than the sending side.
    virtual int ReceiveError() const = 0;
    // Releases the device; safe when not open.
    virtual void Close() = 0;

    // Blocks until bytes are waiting or the line has failed, or until CancelWait.
    virtual TSerialWait WaitForInput() = 0;
    // Wakes a WaitForInput in progress, and makes every later one return Woken at once.
    virtual void CancelWait() = 0;
    // Bytes waiting to be received.
    virtual int WaitingBytes() = 0;
    // What has arrived, waiting up to timeoutMs for the first byte. On a read error
    // or hang-up returns empty with ReceiveError set.
    virtual ByteString Receive(int timeoutMs) = 0;

    // True when the port takes output within timeoutMs.
    virtual bool CanWrite(int timeoutMs) = 0;
    // Hands all bytes to the port (one write when the port takes them at once).
    virtual bool Write(const ByteString& bytes) = 0;
    // True while written bytes have not left the port yet.
    virtual bool OutputPending() = 0;

    // The modem lines (ModemDsr, ...). False when the port cannot report them.
    virtual bool ModemStatus(int& lines) = 0;
};

// The platform's port.
std::unique_ptr<TSerialPort> CreatePlatformSerialPort();

// The platform's name of COM port n ("COM3", or its device path on POSIX).
std::string SerialPortName(int comPort);

// The device a port name stands for. On POSIX "COMn" (any case) is
// /dev/ttyS(n-1) and any other name is taken as a device path; on Windows the
// name is the device. Empty when "COMn" has n < 1.
std::string SerialDevicePath(const std::string& name);

}  // namespace pbx
