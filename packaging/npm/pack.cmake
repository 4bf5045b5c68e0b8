# Lays out the npm package and packs it: the launcher, every native build,
# the manual page, README and LICENSE. Run by the npm_package target.
foreach(var STAGE SOURCE_DIR MANPAGE LINUX_EXE STRIP WINDOWS_ZIP MACOS_ARM64_TGZ MACOS_X86_64_TGZ NPM DESTINATION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pack.cmake needs -D${var}=...")
  endif()
endforeach()

if(NOT EXISTS "${WINDOWS_ZIP}")
  message(FATAL_ERROR
    "The npm package carries the Windows build too, and ${WINDOWS_ZIP} is missing.\n"
    "Run `cmake --workflow --preset windows-package` first "
    "(or point EMBEDGEN_WINDOWS_ZIP at a Windows archive).")
endif()
foreach(archive "${MACOS_ARM64_TGZ}" "${MACOS_X86_64_TGZ}")
  if(NOT EXISTS "${archive}")
    message(FATAL_ERROR
      "The npm package carries the macOS builds too, and ${archive} is missing.\n"
      "Run `cmake --workflow --preset macos-package` first "
      "(or point EMBEDGEN_MACOS_ARM64_TGZ and EMBEDGEN_MACOS_X86_64_TGZ at macOS archives).")
  endif()
endforeach()

# Keep package.json, written at configure time; replace the rest.
file(REMOVE_RECURSE "${STAGE}/bin" "${STAGE}/native" "${STAGE}/unzip")
file(MAKE_DIRECTORY "${STAGE}/bin" "${STAGE}/native/linux-x64" "${STAGE}/native/win32-x64"
  "${STAGE}/native/darwin-arm64" "${STAGE}/native/darwin-x64")
file(COPY "${SOURCE_DIR}/packaging/npm/embedgen.js" DESTINATION "${STAGE}/bin"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(COPY "${SOURCE_DIR}/README.md" "${SOURCE_DIR}/LICENSE" "${MANPAGE}" DESTINATION "${STAGE}")

file(COPY "${LINUX_EXE}" DESTINATION "${STAGE}/native/linux-x64")
execute_process(COMMAND "${STRIP}" "${STAGE}/native/linux-x64/embedgen" COMMAND_ERROR_IS_FATAL ANY)

file(ARCHIVE_EXTRACT INPUT "${WINDOWS_ZIP}" DESTINATION "${STAGE}/unzip" PATTERNS "*/embedgen.exe")
file(GLOB_RECURSE exe "${STAGE}/unzip/*/embedgen.exe")
list(LENGTH exe found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "${WINDOWS_ZIP} holds no embedgen.exe")
endif()
file(COPY ${exe} DESTINATION "${STAGE}/native/win32-x64")
file(REMOVE_RECURSE "${STAGE}/unzip")

# Copied as they are: a strip would break the arm64 build's code signature.
foreach(pair "${MACOS_ARM64_TGZ}|darwin-arm64" "${MACOS_X86_64_TGZ}|darwin-x64")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 archive)
  list(GET pair 1 native)
  file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${STAGE}/unzip" PATTERNS "*/bin/embedgen")
  file(GLOB exe "${STAGE}/unzip/*/bin/embedgen")
  list(LENGTH exe found)
  if(NOT found EQUAL 1)
    message(FATAL_ERROR "${archive} holds no bin/embedgen")
  endif()
  file(COPY ${exe} DESTINATION "${STAGE}/native/${native}")
  file(REMOVE_RECURSE "${STAGE}/unzip")
endforeach()

execute_process(COMMAND "${NPM}" pack --pack-destination "${DESTINATION}"
  WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)
