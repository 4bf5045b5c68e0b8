# Cross build for macOS with Zig, which brings the macOS SDK's headers and
# library stubs, links Mach-O and signs arm64 executables ad hoc, as Apple
# silicon requires. CMake runs Zig's compilers and archiver through small
# wrappers (cmake/zig-wrappers.cmake). One build tree per architecture:
#   -DEMBEDGEN_MACOS_ARCH=arm64|x86_64 -DEMBEDGEN_ZIG=/path/to/zig
# The macos presets install the pinned Zig (cmake/zig/package-lock.json) and
# pass both (cmake/MacOS.cmake).
set(CMAKE_SYSTEM_NAME Darwin)

set(EMBEDGEN_MACOS_ARCH arm64 CACHE STRING "macOS architecture: arm64 or x86_64")
set(EMBEDGEN_ZIG "" CACHE FILEPATH "The zig executable")
# What Zig builds for a target (libc++ takes minutes) is kept here; the
# macos presets share one for all their build trees.
set(EMBEDGEN_ZIG_CACHE ${CMAKE_BINARY_DIR}/zig-cache CACHE PATH "Zig's cache")
# Zig 0.11's macOS headers and stubs begin with macOS 11; so does Apple silicon.
set(EMBEDGEN_MACOS_MIN 11.0 CACHE STRING "Oldest macOS the executables run on")
set(CMAKE_SYSTEM_PROCESSOR ${EMBEDGEN_MACOS_ARCH})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES EMBEDGEN_MACOS_ARCH EMBEDGEN_MACOS_MIN)

# Zig's target names the oldest macOS too. Given as the compiler target, it
# also lets CMake identify the compiler by compiling alone: a link would
# build libc++ for the target first, minutes of work thrown away.
string(REPLACE arm64 aarch64 zig_arch ${EMBEDGEN_MACOS_ARCH})
set(CMAKE_C_COMPILER_TARGET ${zig_arch}-macos.${EMBEDGEN_MACOS_MIN})
set(CMAKE_CXX_COMPILER_TARGET ${zig_arch}-macos.${EMBEDGEN_MACOS_MIN})
# CMake's own macOS settings stay empty and add no flags of their own.
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)

# Not a tool CMake looks for on Linux, but one that it must have as soon as a
# second language is enabled; LLVM's edits Mach-O files.
find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool-14 llvm-install-name-tool REQUIRED)

# Try-compile projects read this file again and take the compilers from the
# main project: only the main project writes the wrappers.
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT in_try_compile)
  if(NOT EMBEDGEN_MACOS_ARCH MATCHES "^(arm64|x86_64)$")
    message(FATAL_ERROR "EMBEDGEN_MACOS_ARCH must be arm64 or x86_64, not '${EMBEDGEN_MACOS_ARCH}'")
  endif()
  if(NOT EXISTS "${EMBEDGEN_ZIG}")
    message(FATAL_ERROR "EMBEDGEN_ZIG must name the zig executable (Zig 0.11)")
  endif()
  include(${CMAKE_CURRENT_LIST_DIR}/zig-wrappers.cmake)
  embedgen_zig_wrappers(${CMAKE_BINARY_DIR}/zig-macos ${EMBEDGEN_ZIG} ${EMBEDGEN_ZIG_CACHE} ON)
endif()

# Configure checks compile without linking, for the same reason.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
