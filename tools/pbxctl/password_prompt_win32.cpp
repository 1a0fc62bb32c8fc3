/*
 * Reads the password from the console as UTF-16 with echo off and hands it back as UTF-8. The
 * input handle must have a readable console mode, because that mode is put back afterwards; the
 * output handle carries only the prompt and a line break, so the read goes on without it.
 */
#include <windows.h>

#include "password.h"
#include "platform/text_win32.h"

namespace pbxctl {

bool PromptOnTerminal(std::string& password) {
    // The console itself, even when standard input and output are redirected.
    HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    DWORD oldMode = 0;
    const bool haveMode = ::GetConsoleMode(in, &oldMode);
    if (!haveMode) {
        ::CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
        return false;
    }
    ::SetConsoleMode(in, (oldMode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
    DWORD written = 0;
    // 14 is the length of the prompt in wide characters, without its terminator.
    if (out != INVALID_HANDLE_VALUE) ::WriteConsoleW(out, L"PBX password: ", 14, &written, nullptr);
    std::wstring line;
    wchar_t buffer[256];
    DWORD got = 0;
    // A line longer than the buffer arrives in several reads, joined until the line feed turns up.
    while (::ReadConsoleW(in, buffer, 256, &got, nullptr) && got > 0) {
        line.append(buffer, got);
        if (line.find(L'\n') != std::wstring::npos) break;
    }
    ::SetConsoleMode(in, oldMode);
    if (out != INVALID_HANDLE_VALUE) {
        ::WriteConsoleW(out, L"\r\n", 2, &written, nullptr);  // the Enter that was not echoed
        ::CloseHandle(out);
    }
    ::CloseHandle(in);
    const std::size_t end = line.find_first_of(L"\r\n");
    if (end != std::wstring::npos) line.resize(end);
    password = pbx::Utf8FromWide(line);
    return true;
}

}  // namespace pbxctl
