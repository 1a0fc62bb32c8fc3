// The POSIX serial port over a real pseudo-terminal: line settings as the other
// side sees them, names, receiving, waking the receive wait, hang-ups.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "link/serial_port.h"
#include "link/serial_port_posix.h"
#include "support/pseudo_terminal.h"

namespace pbx {
namespace {

using test::PseudoTerminal;

// Checks the path from table indexes to a line description, on to terminal flags and back, and
// then a real port opened on a pseudo-terminal. One table of cases serves both the pure conversion
// and the port, where the settings are read back from the master side. A port has to be opened
// before it is configured, and the fixture does both before each of its tests. The remaining tests
// cover moving bytes, dropping old input, ending a blocked wait and a lost line.
struct LineCase {
    int Speed, Parity, WordLen, StopBits;
    TSerialLine Expected;
};

// The indexes stand in the order speed, parity, word length, stop bits. The last row, 4 4 0 0,
// reads as 19200 baud, parity 'S', 7 data bits and one stop bit. Each row expects hardware flow
// control on and software flow control off.
const LineCase LineCases[] = {
    {3, 0, 1, 0, {9600, 8, 'N', 1, true, false}},
    {3, 0, 1, 1, {9600, 8, 'N', 2, true, false}},
    {0, 1, 0, 0, {1200, 7, 'O', 1, true, false}},
    {1, 2, 1, 0, {2400, 8, 'E', 1, true, false}},
    {2, 3, 1, 1, {4800, 8, 'M', 2, true, false}},
    {4, 4, 0, 0, {19200, 7, 'S', 1, true, false}},
};

TEST(SerialLineTable, IndexesGiveTheLineAndItsTermiosFlags) {
    for (const auto& c : LineCases) {
        SCOPED_TRACE(testing::Message() << "indexes " << c.Speed << c.Parity << c.WordLen << c.StopBits);
        TSerialLine line;
        ASSERT_TRUE(SerialLineFromIndexes(c.Speed, c.Parity, c.WordLen, c.StopBits, line));
        EXPECT_EQ(line, c.Expected);
        termios t{};
        // Starts with software flow control, mark parity and two stop bits set. Flags that the
        // conversion only adds to and does not clear would show up in the line read back.
        t.c_iflag = IXON | IXOFF | IXANY;  // whatever was there before
        t.c_cflag = CRTSCTS | PARENB | PARODD | CMSPAR | CSTOPB | CS5;
        ASSERT_TRUE(SerialLineToTermios(line, t));
        TSerialLine back;
        ASSERT_TRUE(SerialLineFromTermios(t, back));
        EXPECT_EQ(back, c.Expected);
        // CLOCAL keeps the modem lines from blocking or hanging up the port, and CREAD turns the
        // receiver on.
        EXPECT_TRUE(t.c_cflag & CLOCAL);
        EXPECT_TRUE(t.c_cflag & CREAD);
        // With VMIN at zero a read may return without a byte and does not block until one arrives.
        EXPECT_EQ(t.c_cc[VMIN], 0);
        // In a terminal with ISIG on, a byte such as 0x03 could act as an interrupt key, and
        // ICANON would hold input back until a line end.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);  // raw
    }
}

// A pseudo-terminal keeps speed, stop bits and flow control (it always reports
// 8 data bits and no parity), and shows them on its master side.
TEST(SerialLineTable, APseudoTerminalShowsTheLineOnItsOtherSide) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    for (const auto& c : LineCases) {
        SCOPED_TRACE(testing::Message() << "indexes " << c.Speed << c.Parity << c.WordLen << c.StopBits);
        TSerialLine line;
        ASSERT_TRUE(SerialLineFromIndexes(c.Speed, c.Parity, c.WordLen, c.StopBits, line));
        TPosixSerialPort port;
        ASSERT_TRUE(port.Open(pty.SlavePath())) << port.LastError();
        ASSERT_TRUE(port.Configure(line)) << port.LastError();
        TSerialLine seen;
        ASSERT_TRUE(ReadSerialLine(pty.MasterFd(), seen));
        EXPECT_EQ(seen.Baud, c.Expected.Baud);
        EXPECT_EQ(seen.StopBits, c.Expected.StopBits);
        EXPECT_TRUE(seen.HardwareFlow);
        EXPECT_FALSE(seen.SoftwareFlow);
    }
}

TEST(SerialLineTable, ValuesOutsideWhatAPortTakesAreRefused) {
    termios t{};
    TSerialLine line;
    line.Baud = 12345;
    EXPECT_FALSE(SerialLineToTermios(line, t));
    // Starting again from the defaults leaves just one bad value in each check, so a refusal can
    // only come from that value.
    line = TSerialLine{};
    // termios itself knows 6 data bits; the refusal is the conversion's own rule, which the table
    // of 7 and 8 matches.
    line.DataBits = 6;
    EXPECT_FALSE(SerialLineToTermios(line, t));
    line = TSerialLine{};
    line.Parity = 'X';
    EXPECT_FALSE(SerialLineToTermios(line, t));
    line = TSerialLine{};
    line.StopBits = 3;
    EXPECT_FALSE(SerialLineToTermios(line, t));
}

TEST(SerialLineTable, IndexesOutsideTheTablesAreRefused) {
    TSerialLine line;
    // Apart from the -1, each call puts one index just past its table's end: speed and parity run
    // from 0 to 4, word length and stop bits from 0 to 1.
    EXPECT_FALSE(SerialLineFromIndexes(5, 0, 0, 0, line));
    EXPECT_FALSE(SerialLineFromIndexes(-1, 0, 0, 0, line));
    EXPECT_FALSE(SerialLineFromIndexes(0, 5, 0, 0, line));
    EXPECT_FALSE(SerialLineFromIndexes(0, 0, 2, 0, line));
    EXPECT_FALSE(SerialLineFromIndexes(0, 0, 0, 2, line));
}

TEST(SerialPortNames, ComPortsMapToTtySAndPathsStayAsGiven) {
    // COM ports count from 1 and ttyS devices from 0, so 3 becomes ttyS2.
    EXPECT_EQ(SerialPortName(3), "/dev/ttyS2");
    EXPECT_EQ(SerialDevicePath("COM3"), "/dev/ttyS2");
    EXPECT_EQ(SerialDevicePath("com1"), "/dev/ttyS0");
    // Number 0 has no device before ttyS0, so the result is empty and not a path with -1.
    EXPECT_EQ(SerialDevicePath("COM0"), "");
    // A number too large for an int must be refused and not wrap round to some other port.
    EXPECT_EQ(SerialDevicePath("COM99999999999"), "");
    EXPECT_EQ(SerialDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
    // Without a number after COM the name is no COM port and is taken as a path.
    EXPECT_EQ(SerialDevicePath("COMX"), "COMX");
    EXPECT_EQ(SerialDevicePath("COM"), "COM");
}

TEST(SerialPortOpen, MissingDevicesAndNonTerminalsAreErrors) {
    TPosixSerialPort port;
    EXPECT_FALSE(port.Open("/nonexistent/ttyX"));
    EXPECT_EQ(port.LastError(), ENOENT);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Open("COM0"));
    EXPECT_NE(port.LastError(), 0);

    // mkstemp creates an ordinary file. It can be opened, so the refusal has to come from the
    // check that it is a terminal.
    char name[] = "/tmp/serial_port_test_XXXXXX";
    int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(port.Open(name));
    EXPECT_EQ(port.LastError(), ENOTTY);
    ::unlink(name);

    // The failed Open must not leave the file's descriptor in use, so both calls find no port.
    EXPECT_FALSE(port.Configure(TSerialLine{}));  // not open
    EXPECT_FALSE(port.Write("x"));
}

class SerialPortPty : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(port.Open(pty.SlavePath())) << port.LastError();
        TSerialLine line;
        ASSERT_TRUE(SerialLineFromIndexes(3, 0, 1, 0, line));
        ASSERT_TRUE(port.Configure(line)) << port.LastError();
    }
    // Declared before the port, so the port is closed first while its other side still exists.
    PseudoTerminal pty;
    TPosixSerialPort port;
};

TEST_F(SerialPortPty, BytesTravelBothWays) {
    ByteString frame(132, '\0');
    // The factor 7 is odd, so the 132 values are all different modulo 256 and a lost or swapped
    // byte shows. For example, i = 37 gives 259, stored as 3.
    for (int i = 0; i < 132; ++i) frame[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(port.CanWrite(500));
    ASSERT_TRUE(port.Write(frame));
    EXPECT_EQ(pty.Read(132, 2000), frame);

    // Includes 0x00, 0x13, 0x1B and 0xFF, values that a terminal not in raw mode may treat
    // specially.
    ByteString reply = Bytes({0x02, 0x11, 0x00, 0x01, 0xFF, 0x13, 0x00, 0x1B});
    ASSERT_TRUE(pty.Write(reply));
    ASSERT_EQ(port.WaitForInput(), TSerialWait::Input);
    ByteString got;
    // Receive may return only part of the reply, so the parts are joined; an empty part means that
    // nothing more came and ends the test.
    while (got.size() < reply.size()) {
        ByteString part = port.Receive(1000);
        ASSERT_FALSE(part.empty());
        got += part;
    }
    EXPECT_EQ(got, reply);
    EXPECT_EQ(port.ReceiveError(), 0);
    EXPECT_EQ(port.WaitingBytes(), 0);
    EXPECT_FALSE(port.OutputPending());
}

TEST_F(SerialPortPty, ConfigureDiscardsBytesLeftFromEarlier) {
    ASSERT_TRUE(pty.Write("stale"));
    // Gives the bytes time to reach the port's side, so that Configure has something to discard.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(port.Configure(TSerialLine{}));
    EXPECT_EQ(port.WaitingBytes(), 0);
    EXPECT_TRUE(port.Receive(0).empty());
}

TEST_F(SerialPortPty, CancelWaitWakesABlockedWaitAndEveryLaterOne) {
    auto waiting = std::async(std::launch::async, [&] { return port.WaitForInput(); });
    // A time-out is the wanted result here: it shows that the wait was still blocked when the
    // cancel came.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);  // it blocks
    port.CancelWait();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), TSerialWait::Woken);
    // The cancel stays in force, so a thread that had not yet begun to wait when it was given
    // still wakes.
    EXPECT_EQ(port.WaitForInput(), TSerialWait::Woken);
}

TEST_F(SerialPortPty, HangUpOfTheOtherSideIsAReceiveError) {
    pty.CloseMaster();
    TSerialWait w = port.WaitForInput();
    // A hang-up may first look like input. In that case the error is recorded only when Receive
    // tries to read, so the call is needed before ReceiveError is checked.
    if (w == TSerialWait::Input) {
        EXPECT_TRUE(port.Receive(100).empty());
    }
    EXPECT_EQ(port.ReceiveError(), EIO);
}

TEST_F(SerialPortPty, APseudoTerminalCannotReportModemLines) {
    // Starts at -1 so that the 0 checked below proves the failed call wrote the value.
    int lines = -1;
    EXPECT_FALSE(port.ModemStatus(lines));
    EXPECT_EQ(lines, 0);
}

}  // namespace
}  // namespace pbx
