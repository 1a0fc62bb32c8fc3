/*
 * Turns the four stored setting indexes into line settings by looking each up in its own table,
 * whose order must match the stored values.
 */
#include "link/serial_port.h"

namespace pbx {

namespace {
constexpr int Speeds[SerialSpeedCount] = {1200, 2400, 4800, 9600, 19200};
constexpr char Parities[SerialParityCount] = {'N', 'O', 'E', 'M', 'S'};
constexpr int WordLens[SerialWordLenCount] = {7, 8};
constexpr int StopBits[SerialStopBitsCount] = {1, 2};

bool InTable(int index, int count) { return index >= 0 && index < count; }
}  // namespace

bool SerialLineFromIndexes(int speedIndex, int parityIndex, int wordLenIndex, int stopBitsIndex, TSerialLine& line) {
    if (!InTable(speedIndex, SerialSpeedCount) || !InTable(parityIndex, SerialParityCount) ||
        !InTable(wordLenIndex, SerialWordLenCount) || !InTable(stopBitsIndex, SerialStopBitsCount))
        return false;
    // Writing starts only after all four indexes have passed, so a false result leaves line
    // unchanged. Indexes 3, 0, 1, 0 give 9600, N, 8, 1.
    line.Baud = Speeds[speedIndex];
    line.Parity = Parities[parityIndex];
    line.DataBits = WordLens[wordLenIndex];
    line.StopBits = StopBits[stopBitsIndex];
    line.HardwareFlow = true;
    line.SoftwareFlow = false;
    return true;
}

}  // namespace pbx
