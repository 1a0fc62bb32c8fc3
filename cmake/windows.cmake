# What the core links on Windows. Compound files go through ole32, code pages
# through the system's conversion calls, sockets through Winsock, serial ports
# through the COM port API; only libsodium comes from outside: a static build
# under PBX_WINDOWS_DEPS (scripts/test-windows makes one from Debian's source
# package) or wherever find_library sees it.
find_path(PBX_SODIUM_INCLUDE_DIR sodium.h HINTS ${PBX_WINDOWS_DEPS}/include)
find_library(PBX_SODIUM_LIBRARY NAMES libsodium.a sodium HINTS ${PBX_WINDOWS_DEPS}/lib)
if(NOT PBX_SODIUM_INCLUDE_DIR OR NOT PBX_SODIUM_LIBRARY)
  message(FATAL_ERROR "libsodium for Windows not found: scripts/test-windows builds one, "
                      "or give -DPBX_WINDOWS_DEPS=FOLDER (with include/sodium.h and lib/libsodium.a)")
endif()
add_library(pbx_sodium STATIC IMPORTED)
set_target_properties(pbx_sodium PROPERTIES IMPORTED_LOCATION ${PBX_SODIUM_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${PBX_SODIUM_INCLUDE_DIR}
                      INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)

# Windows 7 and later (WSAPoll, CancelIoEx, GetTickCount64); Unicode-free
# headers: the program passes file names as UTF-8 and converts them itself.
# localtime_r and gmtime_r come with _POSIX_THREAD_SAFE_FUNCTIONS.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
set(PBX_PLATFORM_LIBS pbx_sodium ws2_32 ole32 uuid shell32)
