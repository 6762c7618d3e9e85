# Cross-building the host commands for 64-bit Windows with Debian's
# mingw-w64 (the posix-thread variant, for std::thread and std::mutex).
# The programs are linked statically: they need only the DLLs that every
# Windows has. The tests run under Wine, in a prefix of the build's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KVNX_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KVNX_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVNX_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KVNX_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KVNX_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
