#pragma once
// The desktop program's read of every table (TRAlist::ReadAllFresh) checked
// as every other read is (TLiveProgramme::Read, programme/model_check.h): a
// PBX of another model whose password is coded alike gets past the login,
// and its tables must never pass for those of the model named.
#include <string>

#include "app/Read_all.h"

namespace pbx {

class TKXTDAcomm;

// Right after ReadAllFresh (or a read that left every table read): what
// shows that the PBX does not hold the tables of comm.PbxModel, empty when
// nothing does. A read that stopped, or failed in a way that proves nothing
// (no reply, a damaged frame), gives empty. When something shows it, every
// table is emptied and failed with WrongModelText as its reason. The one
// request the check may make is not shown as a transfer of the read.
std::string RejectWrongModel(TRAlist& list, TKXTDAcomm& comm);

// What the desktop program says then, in the command line's words: "the PBX
// does not hold the tables of KX-TDA100D (model 2): is the model right?
// (MISFIT); the PBX was disconnected and no table is shown".
std::string WrongModelConnectText(int model, const std::string& misfit);

}  // namespace pbx
