# orvel_add_test(<name> SOURCES <files...> LIBRARIES <targets...> [KEYRING] [TIMEOUT <seconds>])
#
# Builds one Qt Test binary and registers it with CTest. Every test runs offscreen; the test main
# (tests/support/TestMain.h) gives each run fresh XDG folders. KEYRING runs the test on a private
# D-Bus session with an unlocked gnome-keyring, so it talks to a real Secret Service.
# Under ORVEL_SANITIZE: QtWebEngine's Chromium frees with its own allocator (a type-mismatch report
# that is not ours), and leaks in system libraries are suppressed.
set(ORVEL_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=new_delete_type_mismatch=0"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan-suppressions.txt"
    "UBSAN_OPTIONS=print_stacktrace=1")

function(orvel_add_test name)
    cmake_parse_arguments(ARG "KEYRING" "TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE orvel_testsupport ${ARG_LIBRARIES})
    if(ARG_KEYRING)
        add_test(NAME ${name}
            COMMAND dbus-run-session -- ${PROJECT_SOURCE_DIR}/tests/support/with-keyring.sh $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --disable-background-networking")
    if(ORVEL_SANITIZE)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${ORVEL_SANITIZER_ENVIRONMENT})
    endif()
    if(ARG_KEYRING)
        # A DISPLAY would let a locked keyring open a prompt and hang.
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION "DISPLAY=unset:" "WAYLAND_DISPLAY=unset:")
    endif()
endfunction()

# orvel_add_benchmark(<name> SOURCES <files...> LIBRARIES <targets...>)
#
# Builds one benchmark program. scripts/bench builds the target `benchmarks` and runs every program
# listed in <build>/benchmarks.txt; each prints its figures as lines "BENCH <name> <value> <unit>"
# and exits 0. Benchmarks are never CTest tests: no test asserts a time.
function(orvel_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE orvel_testsupport ${ARG_LIBRARIES})
    if(NOT TARGET benchmarks)
        add_custom_target(benchmarks)
    endif()
    add_dependencies(benchmarks ${name})
    set_property(GLOBAL APPEND PROPERTY ORVEL_BENCHMARKS "$<TARGET_FILE:${name}>")
endfunction()

# Writes the list of benchmark programs once every folder has added its own.
function(orvel_write_benchmark_list)
    get_property(programs GLOBAL PROPERTY ORVEL_BENCHMARKS)
    list(JOIN programs "\n" text)
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/benchmarks.txt CONTENT "${text}\n")
endfunction()
