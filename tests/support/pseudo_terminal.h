#pragma once
// A pseudo-terminal for serial tests: the test holds the master side and plays
// the PBX; the code under test opens the slave device like a serial port.
#include <string>

#include "link/byte_string.h"

namespace pbx::test {

class PseudoTerminal {
public:
    PseudoTerminal();  // fails the current test (ADD_FAILURE) when no pty is available
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Ok() const { return Master >= 0; }
    int MasterFd() const { return Master; }
    // The slave's device path, e.g. /dev/pts/7.
    const std::string& SlavePath() const { return Slave; }

    // Keeps a slave descriptor open, so the master does not see a hang-up when
    // the code under test closes its own.
    void HoldSlave();
    int HeldSlaveFd() const { return Held; }

    // Writes bytes into the slave's input.
    bool Write(const ByteString& bytes);
    // Reads from the master until count bytes arrived or timeoutMs passed.
    ByteString Read(std::size_t count, int timeoutMs);
    // One read() of what is there, waiting up to timeoutMs for it.
    ByteString ReadOnce(int timeoutMs);
    // Closes the master: the slave side sees a hang-up.
    void CloseMaster();

private:
    int Master = -1;
    int Held = -1;
    std::string Slave;
};

}  // namespace pbx::test
