#pragma once
// TFBFbinData: one flexible key in memory, decoded from its 16-byte record.
#include <string>

namespace pbx {

struct TFBFbinData {
    int BtnNumber = 0;  // 1..84
    int FuncCode = 0;   // record byte 0; 0 is "Not stored"
    int ParamB = 0;     // record byte 1
    int ParamW = 0;     // record bytes 2-3, big-endian
    std::string Ext1;   // first number as text, empty for none
    std::string Ext2;   // second number as text, empty for none
    std::string BtnLabel;  // label (ANSI code page), empty where the model has none
    // Content the program does not represent: shown, never edited or written back.
    bool Locked = false;

    TFBFbinData() = default;
    explicit TFBFbinData(int btnNumber) : BtnNumber(btnNumber) {}

    // Every field but BtnNumber to zero, empty or false.
    void Clear();
    // Copies every field, BtnNumber included.
    void Assign(const TFBFbinData& source) { *this = source; }
};

}  // namespace pbx
