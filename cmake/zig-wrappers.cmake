# The Zig cross builds run Zig's compilers and archiver through small
# wrappers, written into DIR, that point Zig at its cache: what it builds for
# a target (libc++ takes minutes) is kept there for every later tree.
#   embedgen_zig_wrappers(DIR ZIG CACHE DROP_LINKER_V)
# With DROP_LINKER_V, the compilers drop -Wl,-v: CMake asks Apple's linker to
# show its search paths, and Zig's has no -v.
function(embedgen_zig_wrappers dir zig cache drop_linker_v)
  foreach(tool cc c++ ar ranlib)
    set(filter "")
    if(drop_linker_v AND tool MATCHES "^c")
      set(filter "for arg do shift; [ \"$arg\" = -Wl,-v ] || set -- \"$@\" \"$arg\"; done\n")
    endif()
    file(CONFIGURE OUTPUT ${dir}/${tool} CONTENT "#!/bin/sh
export ZIG_GLOBAL_CACHE_DIR='${cache}' ZIG_LOCAL_CACHE_DIR='${cache}'
${filter}exec '${zig}' ${tool} \"$@\"
")
    file(CHMOD ${dir}/${tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
  set(CMAKE_C_COMPILER ${dir}/cc PARENT_SCOPE)
  set(CMAKE_CXX_COMPILER ${dir}/c++ PARENT_SCOPE)
  # The target's archives (Mach-O ones for macOS), not GNU ar's.
  set(CMAKE_AR ${dir}/ar CACHE FILEPATH "" FORCE)
  set(CMAKE_RANLIB ${dir}/ranlib CACHE FILEPATH "" FORCE)
endfunction()
