# Installs the build into a temporary DESTDIR and checks that both programs, their desktop entries
# and the icon land where a desktop looks for them.
#
#     cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.25)

set(destdir "${WORK_DIR}/destdir")
set(prefix "/usr")
file(REMOVE_RECURSE "${destdir}")

execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${destdir}" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(root "${destdir}${prefix}")
set(expected
    bin/orvel
    bin/orvel-share
    share/applications/orvel.desktop
    share/applications/orvel-share.desktop
    share/icons/hicolor/scalable/apps/orvel.svg)
foreach(file IN LISTS expected)
    if(NOT EXISTS "${root}/${file}")
        message(FATAL_ERROR "not installed: ${prefix}/${file}\n${output}")
    endif()
endforeach()

# Nothing else: no static libraries, headers or test programs.
file(GLOB_RECURSE installed RELATIVE "${root}" "${root}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "installed files differ from the expected ones:\n  ${installed}\nexpected:\n  ${expected}")
endif()

foreach(program orvel orvel-share)
    execute_process(COMMAND test -x "${root}/bin/${program}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${prefix}/bin/${program} is not executable")
    endif()
endforeach()
# The installed share tool runs (it answers --help before it needs a display).
execute_process(COMMAND "${root}/bin/orvel-share" --help RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output MATCHES "orvel-share")
    message(FATAL_ERROR "the installed orvel-share --help failed (${status}):\n${output}")
endif()

# Each entry starts its program by name (found on PATH) and shows the installed icon.
foreach(entry orvel orvel-share)
    file(READ "${root}/share/applications/${entry}.desktop" text)
    foreach(line "Icon=orvel" "Exec=${entry}")
        string(FIND "${text}" "\n${line}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${entry}.desktop has no line starting with \"${line}\"")
        endif()
    endforeach()
endforeach()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
    execute_process(
        COMMAND ${DESKTOP_FILE_VALIDATE} "${root}/share/applications/orvel.desktop"
                "${root}/share/applications/orvel-share.desktop"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0 OR NOT output STREQUAL "")
        message(FATAL_ERROR "desktop-file-validate:\n${output}")
    endif()
endif()

file(READ "${root}/share/icons/hicolor/scalable/apps/orvel.svg" icon)
if(NOT icon MATCHES "<svg[^>]*xmlns=\"http://www.w3.org/2000/svg\"")
    message(FATAL_ERROR "orvel.svg is not an SVG document")
endif()

file(REMOVE_RECURSE "${destdir}")
