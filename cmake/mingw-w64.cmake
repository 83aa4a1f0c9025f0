# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX
# threads, for std::thread). Programs built with it run under Wine for the
# tests: CMake runs them through the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DODEDIZ_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DODEDIZ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DODEDIZ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DODEDIZ_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${DODEDIZ_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
get_filename_component(_dodediz_source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_dodediz_source}/tests/windows/wine-run.sh")
