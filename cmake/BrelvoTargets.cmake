# brelvo_add_library(<target> DIRECTORY <dir> [LIBS <libs...>])
# A subsystem library made of every source under <dir>: adding a file needs no edit here.
# Unity builds keep the 2-core CI build short, so file-local names must be unique across a library.
function(brelvo_add_library target)
    cmake_parse_arguments(ARG "" "DIRECTORY" "LIBS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${ARG_DIRECTORY}/*.cpp" "${ARG_DIRECTORY}/*.h" "${ARG_DIRECTORY}/*.qrc")
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    list(FILTER sources INCLUDE REGEX "\\.(cpp|qrc)$")
    if(NOT sources)
        # A folder whose first sources are still to come.
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}")
        target_link_libraries(${target} INTERFACE ${ARG_LIBS})
        return()
    endif()
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${ARG_DIRECTORY}/*.h")
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER headers EXCLUDE REGEX "${pattern}")
    endforeach()
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
endfunction()

# brelvo_set_test_timeout(<test> <seconds>)
# The test's time limit, and QtTest's limit for each of its functions a little below it (QtTest's own is
# five minutes): a function that hangs is ended and named by QtTest before CTest ends the whole test
# without saying where it stood. The test's waits end before either limit (tests/support/TestLimits.h),
# and read the whole test's from BRELVO_TEST_TIMEOUT_MS.
function(brelvo_set_test_timeout test seconds)
    math(EXPR function_timeout_ms "${seconds} * 950")
    math(EXPR test_timeout_ms "${seconds} * 1000")
    get_property(env TEST ${test} PROPERTY ENVIRONMENT)
    list(FILTER env EXCLUDE REGEX "^(QTEST_FUNCTION_TIMEOUT|BRELVO_TEST_TIMEOUT_MS)=")
    list(APPEND env "QTEST_FUNCTION_TIMEOUT=${function_timeout_ms}" "BRELVO_TEST_TIMEOUT_MS=${test_timeout_ms}")
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${seconds})
endfunction()

# brelvo_add_tests(LIBS <libs...> [GUI] [SERIAL])
# One QtTest executable per tst_*.cpp file in the calling folder, registered with CTest.
# GUI tests draw on the shared Xvfb display; the others run on the offscreen platform.
# Widget and automation tests drive the one pointer, keyboard focus and window activation of the shared
# display, so they take turns with each other (a resource lock) while the other tests run beside them.
# SERIAL tests run alone (they change the display itself, e.g. its root window's properties).
function(brelvo_add_tests)
    cmake_parse_arguments(ARG "GUI;SERIAL" "" "LIBS;SOURCES" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
    file(RELATIVE_PATH area "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REPLACE "/" "_" area "${area}")
    foreach(test_source IN LISTS tests)
        get_filename_component(name "${test_source}" NAME_WE)
        set(target "${area}_${name}")
        add_executable(${target} "${test_source}" ${ARG_SOURCES})
        target_link_libraries(${target} PRIVATE Qt5::Test brelvo_testsupport ${ARG_LIBS})
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
        add_test(NAME ${target} COMMAND ${target})
        set(env "BRELVO_TEST_ROOT=${CMAKE_BINARY_DIR}/test-home/${target}"
                "BRELVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
                "BRELVO_PROGRAM_DIR=${BRELVO_OUTPUT_DIR}"
                "POCL_CACHE_DIR=${CMAKE_BINARY_DIR}/pocl-cache"
                # The web view's renderer refuses to start as root with its sandbox on, and the build
                # machines run the tests as root; the sandbox is no part of what the tests check.
                "QTWEBENGINE_DISABLE_SANDBOX=1"
                # Without a session bus, the bus library launches one itself: it forks from Qt's bus thread,
                # and under the sanitizers the child can wait for ever on an allocator lock held at the fork.
                # An address with nothing behind it fails at once, and nothing the tests check needs a bus.
                "DBUS_SESSION_BUS_ADDRESS=unix:path=${CMAKE_BINARY_DIR}/no-session-bus")
        if(NOT ARG_GUI)
            list(APPEND env "QT_QPA_PLATFORM=offscreen")
        endif()
        # The sanitizer build runs the kernels and the image code several times slower.
        if(BRELVO_SANITIZE)
            set(timeout 1200)
        else()
            set(timeout 300)
        endif()
        set_tests_properties(${target} PROPERTIES ENVIRONMENT "${env}")
        brelvo_set_test_timeout(${target} ${timeout})
        if(ARG_SERIAL)
            set_tests_properties(${target} PROPERTIES RUN_SERIAL ON)
        elseif(ARG_GUI AND area MATCHES "^(ui|automation)")
            set_tests_properties(${target} PROPERTIES RESOURCE_LOCK desktop_input)
        endif()
    endforeach()
endfunction()
