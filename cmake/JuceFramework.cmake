# Makes JUCE 8 available to the project from a source tree. The framework is installed once into
# a folder that every build configuration of this checkout shares (release, debug and the
# checking builds), so that its build tool, juceaide, is compiled once rather than once per
# configuration; each configuration then compiles the framework's modules with its own flags.
# May use: CMake only.

function(duzozod_install_juce source installDir)
    set(stamp "${installDir}/installed-from.txt")
    set(wanted "${source}")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" installedFrom)
        if(installedFrom STREQUAL wanted)
            return()
        endif()
    endif()

    message(STATUS "Installing JUCE from ${source} into ${installDir} (once)")
    file(REMOVE_RECURSE "${installDir}")
    set(toolsBuild "${installDir}-build")
    set(launcher "")
    if(CMAKE_CXX_COMPILER_LAUNCHER)
        set(launcher "-DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}"
                     "-DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}")
    endif()
    # The framework's own build tool is a host program: it is built with the system's default
    # compiler and libraries whatever this configuration compiles with (CMake puts the
    # configuration's compilers into CC and CXX, and a cross build's toolchain file points
    # pkg-config at the target's libraries).
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env --unset=CC --unset=CXX --unset=PKG_CONFIG_LIBDIR --unset=PKG_CONFIG_SYSROOT_DIR
                "${CMAKE_COMMAND}" -S "${source}" -B "${toolsBuild}" -G "${CMAKE_GENERATOR}"
                "-DCMAKE_INSTALL_PREFIX=${installDir}" ${launcher}
        COMMAND_ERROR_IS_FATAL ANY)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" --build "${toolsBuild}" --target install
        COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${toolsBuild}")
    file(WRITE "${stamp}" "${wanted}")
endfunction()

# Where a JUCE 8 tree came from, for the configure step's report: Debian's source package (its
# version from the package's changelog), the release tag that tools/framework.sh fetches into
# build/, or a tree of the user's.
function(duzozod_describe_juce_origin source outVar)
    set(changelog "${source}/debian/changelog")
    if(EXISTS "${changelog}")
        file(STRINGS "${changelog}" firstEntry LIMIT_COUNT 1)
        string(REGEX REPLACE "^[^(]*\\(([^)]*)\\).*" "\\1" packageVersion "${firstEntry}")
        set(${outVar} "from Debian's source package ${packageVersion}" PARENT_SCOPE)
    elseif(source STREQUAL "${PROJECT_SOURCE_DIR}/build/juce-8.0.6")
        set(${outVar} "from its release tag" PARENT_SCOPE)
    else()
        set(${outVar} "from ${source}" PARENT_SCOPE)
    endif()
endfunction()

# Debian's trees of the framework (its packaged 7.0.5 and the 8.0.6 source package) have the
# bundled codecs and image libraries taken out, and their juce_core.h says so: programs linking
# the framework's audio-format or graphics code then take those from the system.
function(duzozod_juce_uses_system_libraries modulesDir outVar)
    file(STRINGS "${modulesDir}/juce_core/juce_core.h" debianLines REGEX "Debian specific")
    if(debianLines)
        set(${outVar} ON PARENT_SCOPE)
    else()
        set(${outVar} OFF PARENT_SCOPE)
    endif()
endfunction()
