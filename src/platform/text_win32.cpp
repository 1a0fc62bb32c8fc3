/*
 * Converts text between UTF-8 and UTF-16 and maps Windows and Winsock error codes to errno values.
 * Both conversions call the system twice, first to measure and then to fill a string of exactly
 * that size. The two mappings bring different error families to one set of values, and
 * ErrnoTextWin32 words those values, falling back on the C library for the rest.
 */
#include "platform/text_win32.h"

#include <winsock2.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

namespace pbx {

std::wstring WidePath(const std::string& utf8) {
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    // With no output buffer, the call returns the number of UTF-16 units needed. The length is
    // passed explicitly, so no terminator is counted: the two bytes of "é" give n = 1.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8FromWide(const std::wstring& wide) {
    if (wide.empty()) return {};
    // Measures in bytes this time: one UTF-16 unit may need up to three, so the wide length would
    // not do as the buffer size.
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// Several system codes share one errno value, so the way back is not unique. For example, a
// missing file, a missing folder and an unknown network path all become ENOENT.
int ErrnoFromWin32(unsigned long error) {
    switch (error) {
        case ERROR_SUCCESS: return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return EACCES;
        // Files in use elsewhere are kept apart from denied ones: these give EBUSY, the group
        // above EACCES.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY: return EBUSY;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME: return EINVAL;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_OPERATION_ABORTED: return ECANCELED;
        // Timeouts come under two codes, one an error code and one a wait result; both become
        // ETIMEDOUT, as WSAETIMEDOUT does below.
        case ERROR_SEM_TIMEOUT:
        case WAIT_TIMEOUT: return ETIMEDOUT;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION: return ENOTSUP;
        case ERROR_DIRECTORY: return ENOTDIR;
        // Unlisted codes still come out as a failure, never as 0.
        default: return EIO;
    }
}

int ErrnoFromWsa(int error) {
    switch (error) {
        case 0: return 0;
        case WSAECONNREFUSED: return ECONNREFUSED;
        case WSAECONNRESET: return ECONNRESET;
        case WSAECONNABORTED: return ECONNABORTED;
        case WSAETIMEDOUT: return ETIMEDOUT;
        case WSAENETUNREACH: return ENETUNREACH;
        case WSAEHOSTUNREACH: return EHOSTUNREACH;
        case WSAENETDOWN: return ENETDOWN;
        case WSAEADDRINUSE: return EADDRINUSE;
        case WSAEADDRNOTAVAIL: return EADDRNOTAVAIL;
        case WSAEAFNOSUPPORT: return EAFNOSUPPORT;
        case WSAEWOULDBLOCK: return EWOULDBLOCK;
        case WSAEINPROGRESS: return EINPROGRESS;
        case WSAEINTR: return EINTR;
        case WSAEMFILE: return EMFILE;
        case WSAENOBUFS: return ENOBUFS;
        case WSAENOTCONN: return ENOTCONN;
        // Sending after the socket's sending side was shut down is EPIPE in POSIX terms, so
        // callers can test for that value alone.
        case WSAESHUTDOWN: return EPIPE;
        case WSAEACCES: return EACCES;
        case WSAEINVAL: return EINVAL;
        case WSAENOTSOCK: return ENOTSOCK;
        case WSA_OPERATION_ABORTED: return ECANCELED;
        default: return EIO;
    }
}

// The texts cover the values ErrnoFromWsa produces for network failures. Values such as ENOENT or
// EACCES reach the default, where strerror knows them.
std::string ErrnoTextWin32(int e) {
    switch (e) {
        case ECONNREFUSED: return "Connection refused";
        case ECONNRESET: return "Connection reset by peer";
        case ECONNABORTED: return "Software caused connection abort";
        case ETIMEDOUT: return "Connection timed out";
        case ENETUNREACH: return "Network is unreachable";
        case EHOSTUNREACH: return "No route to host";
        case ENETDOWN: return "Network is down";
        case EADDRINUSE: return "Address already in use";
        case EADDRNOTAVAIL: return "Cannot assign requested address";
        case EAFNOSUPPORT: return "Address family not supported by protocol";
        case EWOULDBLOCK: return "Resource temporarily unavailable";
        case EINPROGRESS: return "Operation now in progress";
        case ENOBUFS: return "No buffer space available";
        case ENOTCONN: return "Transport endpoint is not connected";
        case ENOTSOCK: return "Socket operation on non-socket";
        case ECANCELED: return "Operation canceled";
        case ENOTSUP: return "Operation not supported";
        default: return std::strerror(e);
    }
}

}  // namespace pbx
