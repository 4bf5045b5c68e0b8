# Lays out the npm package and packs it: the launcher, every native build and
# the manual page, taken from the archives, README and LICENSE. Run by the
# npm_package target (packaging/npm/CMakeLists.txt).
foreach(var STAGE SOURCE_DIR LINUX_X86_64_TGZ LINUX_ARM64_TGZ WINDOWS_ZIP MACOS_ARM64_TGZ MACOS_X86_64_TGZ NPM DESTINATION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pack.cmake needs -D${var}=...")
  endif()
endforeach()

# Each archive, the preset whose workflow makes it, and the variable that
# names another.
foreach(archive_preset_variable
    "${LINUX_X86_64_TGZ}|package|EMBEDGEN_LINUX_X86_64_TGZ"
    "${LINUX_ARM64_TGZ}|linux-arm64|EMBEDGEN_LINUX_ARM64_TGZ"
    "${WINDOWS_ZIP}|windows-package|EMBEDGEN_WINDOWS_ZIP"
    "${MACOS_ARM64_TGZ}|macos-package|EMBEDGEN_MACOS_ARM64_TGZ"
    "${MACOS_X86_64_TGZ}|macos-package|EMBEDGEN_MACOS_X86_64_TGZ")
  string(REPLACE "|" ";" fields "${archive_preset_variable}")
  list(GET fields 0 archive)
  list(GET fields 1 preset)
  list(GET fields 2 variable)
  if(NOT EXISTS "${archive}")
    message(FATAL_ERROR
      "The npm package carries every native build, and ${archive} is missing.\n"
      "Run `cmake --workflow --preset ${preset}` first (or point ${variable} at such an archive).")
  endif()
endforeach()

# Keep package.json, written at configure time; replace the rest.
file(REMOVE_RECURSE "${STAGE}/bin" "${STAGE}/native" "${STAGE}/unzip")
file(MAKE_DIRECTORY "${STAGE}/bin" "${STAGE}/native/linux-x64" "${STAGE}/native/linux-arm64"
  "${STAGE}/native/win32-x64" "${STAGE}/native/darwin-arm64" "${STAGE}/native/darwin-x64")
file(COPY "${SOURCE_DIR}/packaging/npm/embedgen.js" DESTINATION "${STAGE}/bin"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(COPY "${SOURCE_DIR}/README.md" "${SOURCE_DIR}/LICENSE" DESTINATION "${STAGE}")

# The one file of an archive that matches `pattern`, copied into `destination`
# as it is: the archives' executables are stripped already, and a strip would
# break the macOS arm64 build's code signature.
function(take_file archive pattern destination)
  file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${STAGE}/unzip" PATTERNS "${pattern}")
  file(GLOB exe "${STAGE}/unzip/${pattern}")
  list(LENGTH exe found)
  if(NOT found EQUAL 1)
    message(FATAL_ERROR "${archive} holds no ${pattern}")
  endif()
  file(COPY ${exe} DESTINATION "${STAGE}/${destination}")
  file(REMOVE_RECURSE "${STAGE}/unzip")
endfunction()

take_file("${LINUX_X86_64_TGZ}" "*/bin/embedgen" native/linux-x64)
take_file("${LINUX_X86_64_TGZ}" "*/share/man/man1/embedgen.1" .)
take_file("${WINDOWS_ZIP}" "*/embedgen.exe" native/win32-x64)
take_file("${MACOS_ARM64_TGZ}" "*/bin/embedgen" native/darwin-arm64)
take_file("${MACOS_X86_64_TGZ}" "*/bin/embedgen" native/darwin-x64)
take_file("${LINUX_ARM64_TGZ}" "*/bin/embedgen" native/linux-arm64)

execute_process(COMMAND "${NPM}" pack --pack-destination "${DESTINATION}"
  WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)
