#pragma once
// Windows only: UTF-8 texts to the system's UTF-16 and back, and the system's
// error numbers as the errno values the rest of the program compares with.
#ifdef _WIN32
#include <string>

namespace pbx {

// UTF-8 to UTF-16 (a file name, a message); invalid bytes become U+FFFD.
std::wstring WidePath(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);

// errno values for the errors of the file, device and socket calls (EACCES,
// EBUSY, ECONNREFUSED, ...); EIO for anything without one.
int ErrnoFromWin32(unsigned long error);
int ErrnoFromWsa(int error);

// The text of an errno value, the POSIX network values included, which the
// Windows C library leaves without text.
std::string ErrnoTextWin32(int e);

}  // namespace pbx
#endif
