# Lays out the npm package and packs it: the launcher, every native build,
# the manual page, README and LICENSE. Run by the npm_package target.
foreach(var STAGE SOURCE_DIR MANPAGE LINUX_EXE STRIP WINDOWS_ZIP MACOS_ARM64_TGZ MACOS_X86_64_TGZ LINUX_ARM64_TGZ NPM DESTINATION)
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
if(NOT EXISTS "${LINUX_ARM64_TGZ}")
  message(FATAL_ERROR
    "The npm package carries the Linux arm64 build too, and ${LINUX_ARM64_TGZ} is missing.\n"
    "Run `cmake --workflow --preset linux-arm64` first "
    "(or point EMBEDGEN_LINUX_ARM64_TGZ at a Linux arm64 archive).")
endif()

# Keep package.json, written at configure time; replace the rest.
file(REMOVE_RECURSE "${STAGE}/bin" "${STAGE}/native" "${STAGE}/unzip")
file(MAKE_DIRECTORY "${STAGE}/bin" "${STAGE}/native/linux-x64" "${STAGE}/native/linux-arm64"
  "${STAGE}/native/win32-x64" "${STAGE}/native/darwin-arm64" "${STAGE}/native/darwin-x64")
file(COPY "${SOURCE_DIR}/packaging/npm/embedgen.js" DESTINATION "${STAGE}/bin"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(COPY "${SOURCE_DIR}/README.md" "${SOURCE_DIR}/LICENSE" "${MANPAGE}" DESTINATION "${STAGE}")

file(COPY "${LINUX_EXE}" DESTINATION "${STAGE}/native/linux-x64")
execute_process(COMMAND "${STRIP}" "${STAGE}/native/linux-x64/embedgen" COMMAND_ERROR_IS_FATAL ANY)

# The one executable of an archive that matches `pattern`, copied into native/<native>
# as it is: the archives' are stripped already, and a strip would break the
# macOS arm64 build's code signature.
function(take_executable archive pattern native)
  file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${STAGE}/unzip" PATTERNS "${pattern}")
  file(GLOB exe "${STAGE}/unzip/${pattern}")
  list(LENGTH exe found)
  if(NOT found EQUAL 1)
    message(FATAL_ERROR "${archive} holds no ${pattern}")
  endif()
  file(COPY ${exe} DESTINATION "${STAGE}/native/${native}")
  file(REMOVE_RECURSE "${STAGE}/unzip")
endfunction()

take_executable("${WINDOWS_ZIP}" "*/embedgen.exe" win32-x64)
take_executable("${MACOS_ARM64_TGZ}" "*/bin/embedgen" darwin-arm64)
take_executable("${MACOS_X86_64_TGZ}" "*/bin/embedgen" darwin-x64)
take_executable("${LINUX_ARM64_TGZ}" "*/bin/embedgen" linux-arm64)

execute_process(COMMAND "${NPM}" pack --pack-destination "${DESTINATION}"
  WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)
