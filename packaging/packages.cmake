# The packages that tools/package.sh makes with CPack: a Debian package of the system layout and a
# .tar.gz of the release archive's folder (the install components of CMakeLists.txt beside this
# file, chosen in components-per-package.cmake). May use: CMake and CPack, and the variables of
# CMakeLists.txt beside it (the package's name, the maintainer and Debian's revision from the
# changelog).

set(CPACK_PACKAGE_NAME ${duzozod_package_name})
set(CPACK_PACKAGE_VENDOR "Dirada Lab")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${duzozod_package_name}-${PROJECT_VERSION}-linux-${JUCE_TARGET_ARCHITECTURE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo filter-and-drive effect plug-in (VST3, LV2, CLAP)")
# The long description, line by line as the package shows it (each under 80 columns).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Each channel runs through an input limiter, a gain stage, one of seven drive\n"
    "characters, a resonant high-pass and a resonant low-pass filter in series and\n"
    "a dry/wet mix; a stereo width stage then works on both channels together. One\n"
    "triangle modulator can sweep both filters in opposite directions, one of them,\n"
    "the drive amount or the width.\n"
    "\n"
    "This package holds the VST3, LV2 and CLAP plug-ins with sixteen factory\n"
    "presets, a standalone application and duzozod-render, which renders audio\n"
    "files through the effect offline.")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# Picks each package's components (CPack reads it once per generator).
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_SOURCE_DIR}/components-per-package.cmake")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${duzozod_debian_revision}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${duzozod_maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build's package is for the processor it was built for (the toolchain file names it as
# Debian does). dpkg-shlibdeps looks its libraries up in the folder of that processor's packages
# that the build linked with (tools/package.sh points dpkg at that folder's database).
if(CMAKE_CROSSCOMPILING)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DUZOZOD_DEBIAN_ARCHITECTURE})
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
        "${DUZOZOD_ARM64_LIBRARIES}/lib/${CMAKE_LIBRARY_ARCHITECTURE}"
        "${DUZOZOD_ARM64_LIBRARIES}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The editor asks for Arial, which Liberation Sans stands in for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation)
include(CPack)
