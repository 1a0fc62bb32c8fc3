#pragma once
// The table registry: the one instance of every PBX table class. The read-all
// list (app/Read_all.h) creates the tables and fills the slots; views, the
// read-all sequence and the workbook exchange all reach the tables here.
namespace pbx {

class TFlexNumber;
class TMainExtParameters;
class TSpeedDials;
class TICDgroups;
class TDialStrings;
class TNDSSkeyTable;
class TFlexButtons;

struct TTableRegistry {
    TFlexNumber* FlexNumber = nullptr;
    TMainExtParameters* ExtParameters = nullptr;
    TSpeedDials* SpeedDials = nullptr;
    TICDgroups* ICDgroups = nullptr;
    TDialStrings* DialStrings = nullptr;
    TNDSSkeyTable* NDSSkeyTable = nullptr;
    TFlexButtons* FlexButtons = nullptr;
};

}  // namespace pbx
