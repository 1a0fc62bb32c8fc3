#pragma once
// The PBX's tables read through the library, as the program reads them after
// a login: to check what pbxctl or a transfer left on a simulated PBX.
#include <cstdint>
#include <string>

#include "app/Read_all.h"
#include "protocol/CommKXTDA.h"
#include "tables/table_registry.h"

namespace pbx::test {

// A progress display that shows nothing.
class NoProgress : public TStepProgress {
public:
    void AddStep(const std::string&, int, int) override {}
};

// The programme as the PBX on 127.0.0.1:port holds it, every table read
// through the library on a fresh connection (closed again). Throws
// std::runtime_error when the login or a read fails.
struct TPbxTables {
    TPbxTables(int model, int port, const std::string& password);
    TKXTDAcomm Comm;
    TTableRegistry Registry;
    TRAlist List;
};

// Reads every table of the list over the connected comm with the program's
// progress tracker; fails the test unless the seven steps all end done. Call
// it with ASSERT_NO_FATAL_FAILURE.
void ReadAllSevenTables(TKXTDAcomm& comm, TRAlist& list);

// How many frames the PC sends to a PBX of the model serving the programme
// in the state file (pbxsim --state) for its login and the read of every
// table (`readAlls` times, as a program that reads the PBX again before it
// writes): the frame after them is the first of a send, where a fault
// "KIND@frame=N" hits the writes.
uint64_t FramesBeforeWrites(int model, const std::string& statePath, const std::string& password, int readAlls = 1);

}  // namespace pbx::test
