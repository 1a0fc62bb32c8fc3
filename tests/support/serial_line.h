#pragma once
// The communication object set up for pbxsim's serial front: the pseudo-
// terminal at `device`, 9600 bit/s, 8 data bits, no parity, 1 stop bit, and
// the RS-232 channel registered.
#include <string>

#include "link/Pipe_RS232.h"
#include "protocol/CommKXTDA.h"

namespace pbx::test {

inline void UseSerialLine(TKXTDAcomm& comm, const std::string& device) {
    RegisterRS232Channel();
    comm.SerialDevice = device;
    comm.SpeedIndex = 3;
    comm.ParityIndex = 0;
    comm.WordLenIndex = 1;
    comm.StopBitsIndex = 0;
}

}  // namespace pbx::test
