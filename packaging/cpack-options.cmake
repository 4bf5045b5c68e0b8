# Read by CPack for each package it makes: a Debian package lays the files
# out as Debian does, the archives as a user unpacks them.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_EMBEDGEN_DEB_PROJECTS}")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_EMBEDGEN_ARCHIVE_PROJECTS}")
endif()
