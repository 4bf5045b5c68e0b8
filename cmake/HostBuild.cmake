# Programs built for this machine that a tree which cannot run its own uses in
# its tests: the end-to-end harness of the Windows and Linux arm64 trees,
# which starts their tool through Wine or qemu, and the embedgen whose classes
# the as3 tree compiles. The presets take them from the default preset's tree,
# so that CI compiles each of them once; without EMBEDGEN_HOST_BUILD_DIR a
# tree of their own is made inside this one.
set(EMBEDGEN_HOST_BUILD_DIR "" CACHE PATH
  "A build tree for this machine, as the default preset makes it, whose programs the tests use (empty: one in this tree)")
# CI builds no default tree: it names the package preset's tree in the
# environment variable of the same name, which wins over the presets' choice.
if(DEFINED ENV{EMBEDGEN_HOST_BUILD_DIR} AND NOT "$ENV{EMBEDGEN_HOST_BUILD_DIR}" STREQUAL "")
  set(EMBEDGEN_HOST_BUILD_DIR "$ENV{EMBEDGEN_HOST_BUILD_DIR}" CACHE PATH "" FORCE)
endif()

# Brings TARGET of the host tree up to date before this tree's own targets
# (target host_build) and sets embedgen_host_dir to that tree.
function(embedgen_host_build target)
  set(dir ${EMBEDGEN_HOST_BUILD_DIR})
  if(NOT dir)
    set(dir ${CMAKE_BINARY_DIR}/host)
  endif()
  # A tree already configured keeps its own settings: CMake runs there again
  # with none given. Configured here first, it takes the default preset's.
  set(settings "")
  if(NOT EXISTS ${dir}/CMakeCache.txt)
    set(settings -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEMBEDGEN_WERROR=${EMBEDGEN_WERROR})
  endif()
  include(ExternalProject)
  ExternalProject_Add(host_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS ${settings}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${dir} --target ${target}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)
  set(embedgen_host_dir ${dir} PARENT_SCOPE)
endfunction()
