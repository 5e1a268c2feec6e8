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
    # compiler whatever this configuration compiles with.
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -S "${source}" -B "${toolsBuild}" -G "${CMAKE_GENERATOR}"
                "-DCMAKE_INSTALL_PREFIX=${installDir}" ${launcher}
        COMMAND_ERROR_IS_FATAL ANY)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" --build "${toolsBuild}" --target install
        COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${toolsBuild}")
    file(WRITE "${stamp}" "${wanted}")
endfunction()
