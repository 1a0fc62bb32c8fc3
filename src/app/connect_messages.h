#pragma once
// The texts of the main window's connection flow.
#include <string>
#include <string_view>

namespace pbx {

struct TConnectData;

namespace main_texts {
inline constexpr std::string_view connectingmsg = "Connect..";
inline constexpr std::string_view firmwaremsg = "Firmware: ";
}  // namespace main_texts

// What a Connect result other than 0 means for the user and what to do about
// it; linkError is the link's ErrorCode (0 when unknown).
std::string ConnectFailureText(int code, const TConnectData& settings, int linkError = 0);

}  // namespace pbx
