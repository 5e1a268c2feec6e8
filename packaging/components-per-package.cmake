# Read by CPack once for each package it makes: the Debian package holds the system layout with
# Debian's copyright file and changelog, the release archive its own folder.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_COMPONENTS_ALL system debian)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_COMPONENTS_ALL archive)
    # The archive unpacks into one folder, named as the archive is.
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
