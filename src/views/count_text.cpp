/*
 * Joins a count and its noun, taking the singular for 1 and -1.
 */
#include "views/count_text.h"

namespace pbx {

std::string CountText(long long n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 || n == -1 ? one : many);
}

}  // namespace pbx
