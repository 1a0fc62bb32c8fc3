#pragma once
// Temporary stand-in until the link branch lands.
namespace pbx {
class TCircularPChar {};
}  // namespace pbx
