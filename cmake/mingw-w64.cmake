# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model: GCC's win32 model has no std::thread or std::mutex). The tests run
# under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(KESTRUNE_WINE NAMES wine64 wine PATHS /usr/lib/wine)
# Through a small wrapper that hands on the output once the program has ended.
set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine_run.sh ${KESTRUNE_WINE})
# The libraries scripts/windows_deps.sh builds from Debian's source packages.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix)
# The C++ runtime and winpthreads linked in: the programs need no mingw DLLs
# beside them. GCC 12's static libstdc++ defines std::type_info::operator== out
# of line, which C++23 code also has inline (the same comparison): the linker
# keeps the first.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")
