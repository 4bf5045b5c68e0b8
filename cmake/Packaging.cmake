# What users install: the manual page, the Debian package and the archives
# that CPack makes, and the npm package that carries the Linux, the Windows
# and the macOS builds. Every one of them takes its version from project().

set(EMBEDGEN_MAINTAINER "The embedgen developers <embedgen-dev@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(staging_dir ${PROJECT_BINARY_DIR}/packaging)

# The binary goes into every package; CMake names its component for us.
if(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME)
  set(binary_component ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME})
else()
  set(binary_component Unspecified)
endif()
if(WIN32)
  # Unzipped, embedgen.exe is at hand beside README and LICENSE, not in bin/.
  install(TARGETS embedgen RUNTIME DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)
  set(binary_component windows_zip)
endif()

# `embedgen --help` sends the reader to README.md: in the .zip beside
# embedgen.exe, with LICENSE; in the other archives under share/doc/embedgen,
# so that the archive's top holds bin/ and share/ alone and unpacks straight
# into a prefix such as ~/.local. A Debian package keeps its documents under
# /usr/share/doc instead (below).
if(WIN32)
  set(readme_dir .)
else()
  set(readme_dir ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${readme_dir} COMPONENT archive EXCLUDE_FROM_ALL)

if(NOT WIN32)
  configure_file(${packaging_dir}/embedgen.1 ${staging_dir}/embedgen.1 @ONLY)
  install(FILES ${staging_dir}/embedgen.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT man)

  if(BUILD_TESTING)
    add_test(NAME manpage COMMAND ${packaging_dir}/check-manpage.sh ${staging_dir}/embedgen.1)
    set_tests_properties(manpage PROPERTIES LABELS "package;native" SKIP_RETURN_CODE 77)
    # The page and --help say the same options: one is not changed without the other.
    find_program(PYTHON3 python3)
    if(PYTHON3 AND NOT CMAKE_CROSSCOMPILING)
      add_test(NAME manpage_options COMMAND ${PYTHON3} ${packaging_dir}/check-manpage-options.py
        ${packaging_dir}/embedgen.1 $<TARGET_FILE:embedgen>)
      set_tests_properties(manpage_options PROPERTIES LABELS "package;native")
    endif()
  endif()
endif()

if(NOT WIN32 AND NOT APPLE AND NOT CMAKE_CROSSCOMPILING)
  # Debian wants its manual pages, its changelog and documents above 4 kB
  # (README.md) compressed, without time stamps.
  configure_file(${packaging_dir}/debian/changelog.in ${staging_dir}/debian/changelog.Debian @ONLY)
  configure_file(${packaging_dir}/embedgen.1 ${staging_dir}/debian/embedgen.1 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/README.md ${staging_dir}/debian/README.md COPYONLY)
  find_program(GZIP_EXECUTABLE gzip REQUIRED)
  set(deb_gzipped ${staging_dir}/debian/embedgen.1.gz ${staging_dir}/debian/changelog.Debian.gz
    ${staging_dir}/debian/README.md.gz)
  add_custom_command(OUTPUT ${deb_gzipped}
    COMMAND ${GZIP_EXECUTABLE} -9nkf embedgen.1 changelog.Debian README.md
    WORKING_DIRECTORY ${staging_dir}/debian
    DEPENDS ${staging_dir}/debian/embedgen.1 ${staging_dir}/debian/changelog.Debian ${staging_dir}/debian/README.md
    VERBATIM)
  add_custom_target(deb_files ALL DEPENDS ${deb_gzipped})
  install(FILES ${staging_dir}/debian/embedgen.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT deb EXCLUDE_FROM_ALL)
  install(FILES ${packaging_dir}/debian/copyright ${staging_dir}/debian/changelog.Debian.gz
    ${staging_dir}/debian/README.md.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)
endif()

option(EMBEDGEN_RELEASE "Build what the release packages carry: the static Linux binary; on macOS the linker leaves out debug information" OFF)

# The Linux archive and the npm package reach systems of every age and C
# library, so their embedgen links everything in; the Debian package keeps
# the shared build, whose dependencies dpkg tracks. A Linux build for another
# architecture (cmake/zig-linux-arm64.cmake) is static as it is and makes only
# its archive.
set(archive_binary_component ${binary_component})
set(host_linux_release OFF)
if(EMBEDGEN_RELEASE AND NOT WIN32 AND NOT APPLE AND NOT CMAKE_CROSSCOMPILING)
  set(host_linux_release ON)
endif()
if(host_linux_release)
  get_target_property(embedgen_sources embedgen SOURCES)
  get_target_property(embedgen_libraries embedgen LINK_LIBRARIES)
  add_executable(embedgen_static ${embedgen_sources})
  target_link_libraries(embedgen_static PRIVATE ${embedgen_libraries})
  target_link_options(embedgen_static PRIVATE -static-pie)
  set_target_properties(embedgen_static PROPERTIES
    OUTPUT_NAME embedgen RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/static)
  install(TARGETS embedgen_static RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT static_binary EXCLUDE_FROM_ALL)
  set(archive_binary_component static_binary)
elseif(EMBEDGEN_RELEASE AND APPLE)
  # macOS links libSystem dynamically, always. A Mach-O file is signed as it
  # is linked (Apple silicon runs nothing unsigned) and any change after that
  # breaks the signature: the linker leaves the debug information out, and
  # nothing strips the file later.
  target_link_options(embedgen PRIVATE -Wl,-S)
endif()

# Each package takes the components it needs (see packaging/cpack-options.cmake).
set(project_entry "${PROJECT_BINARY_DIR};${PROJECT_NAME}")
set(CPACK_EMBEDGEN_DEB_PROJECTS
  "${project_entry};${binary_component};/;${project_entry};deb;/")
set(CPACK_EMBEDGEN_ARCHIVE_PROJECTS
  "${project_entry};${archive_binary_component};/;${project_entry};archive;/")
if(NOT WIN32)
  list(APPEND CPACK_EMBEDGEN_ARCHIVE_PROJECTS ${project_entry} man /)
endif()
set(CPACK_PROJECT_CONFIG_FILE ${packaging_dir}/cpack-options.cmake)

set(CPACK_PACKAGE_NAME embedgen)
set(CPACK_PACKAGE_VENDOR "The embedgen developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "asset class generator for ActionScript 3 games")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME embedgen-${PROJECT_VERSION}-windows-x86_64)
elseif(APPLE)
  # One archive per architecture (arm64 or x86_64), laid out like the Linux one.
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME embedgen-${PROJECT_VERSION}-macos-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_STRIP_FILES OFF)
elseif(CMAKE_CROSSCOMPILING)
  # Named as Debian, Docker and npm name the architecture (not aarch64).
  string(REPLACE aarch64 arm64 linux_arch ${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME embedgen-${PROJECT_VERSION}-linux-${linux_arch})
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGE_FILE_NAME embedgen-${PROJECT_VERSION}-linux-x86_64)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${EMBEDGEN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Run inside one asset folder of an ActionScript 3 game's source tree,
embedgen lists the folder, sorts its pictures, sprites, animations and
creatures by extension, prints a trace of every entry and writes one class
into the parent folder. The class embeds every asset with [Embed] metadata
and registers each with the game's loader in a static initData function.
It refuses, with a clear error, any folder whose class would not compile.")

include(CPack)

# The npm package, which carries every native build, has a tree of its own
# that takes them from the archives (packaging/npm/CMakeLists.txt, the
# npm-package preset): the package preset makes the .deb and the Linux
# archive alone, and needs no other platform's build.
