/*
 * Makes a uniquely named folder in the constructor, which throws if it cannot, and deletes it with
 * its contents in the destructor.
 */
#include "support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace pbx::test {

TempFolder::TempFolder() {
#ifdef _WIN32
    // No mkdtemp: a random name, made only if nothing stands there yet.
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::filesystem::path p = base / ("pbx-test-" + std::to_string(rd()));
        std::error_code ec;
        // Gives false for a name that already exists, so another's folder is not taken over; the
        // next attempt draws a new number.
        if (std::filesystem::create_directory(p, ec)) path_ = p.generic_string();
    }
    if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
#else
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the X's in place. An empty TMPDIR counts as unset.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/pbx-test-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = templ;
#endif
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code form does not throw on a file system error, which matters in a destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace pbx::test
