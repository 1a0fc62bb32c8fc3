#pragma once
// A count with its noun in the right number: "1 row", "2 rows", "0 rows".
#include <string>
#include <string_view>

namespace pbx {

std::string CountText(long long n, std::string_view one, std::string_view many);

}  // namespace pbx
