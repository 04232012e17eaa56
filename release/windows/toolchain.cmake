# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Debian's mingw-w64 cross compilers for 64-bit Windows: the -posix ones, since Qt
# needs std::thread and std::mutex, which the -win32 ones lack. Used for Qt and
# for Kurvan alike (release/windows/qt.sh, kurvan.sh); see docs/windows-build.md.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(kurvan_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kurvan_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kurvan_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${kurvan_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${kurvan_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The linker writes no time stamp into the PE header, so that two builds are
# the same bytes.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
endforeach()
