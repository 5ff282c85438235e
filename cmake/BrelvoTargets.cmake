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
# and read the whole test's from BRELVO_TEST_TIMEOUT_MS. The seconds are the plain build's: the sanitizer
# build, which runs the kernels and the image code several times slower, gives every test four times as
# long, the tests that take longer than most as well as the others.
function(brelvo_set_test_timeout test seconds)
    if(BRELVO_SANITIZE)
        math(EXPR seconds "${seconds} * 4")
    endif()
    math(EXPR function_timeout_ms "${seconds} * 950")
    math(EXPR test_timeout_ms "${seconds} * 1000")
    get_property(env TEST ${test} PROPERTY ENVIRONMENT)
    list(FILTER env EXCLUDE REGEX "^(QTEST_FUNCTION_TIMEOUT|BRELVO_TEST_TIMEOUT_MS)=")
    list(APPEND env "QTEST_FUNCTION_TIMEOUT=${function_timeout_ms}" "BRELVO_TEST_TIMEOUT_MS=${test_timeout_ms}")
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${seconds})
endfunction()

# The fonts the tests see. The window asks for "Segoe UI", and fontconfig draws it in whichever family the
# machine's fonts favour: Cantarell where GNOME's font is installed, Noto Sans where KDE's fonts are, DejaVu
# Sans on a bare machine. Each test sees exactly the fonts of one of those machines, through a fontconfig
# file that hides every other installed font, so a run gives the same result on any machine that has the
# packages of tools/debian-packages.txt: every test sees a bare machine's fonts, and the suites that look
# at how text fits run once more with each desktop's (brelvo_add_desktop_font_runs).
set(BRELVO_FONT_SET_DIR "${CMAKE_BINARY_DIR}/font-sets")
set(brelvo_bare_fonts /usr/share/fonts/truetype/dejavu /usr/share/fonts/truetype/liberation2)
set(brelvo_font_set_folders_bare ${brelvo_bare_fonts})
set(brelvo_font_set_folders_kde ${brelvo_bare_fonts} /usr/share/fonts/truetype/noto)
set(brelvo_font_set_folders_gnome ${brelvo_bare_fonts} /usr/share/fonts/opentype/cantarell)
# The font each set draws the window in: a run whose set lacks it cannot look at that desktop's text, and
# CTest reports it as not run.
set(brelvo_font_set_face_bare /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(brelvo_font_set_face_kde /usr/share/fonts/truetype/noto/NotoSans-Regular.ttf)
set(brelvo_font_set_face_gnome /usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf)
# Font files are hidden by their kinds, not their folders: a hidden folder would hide the folders under it,
# where the fonts a set keeps lie.
set(brelvo_font_file_kinds ttf TTF otf OTF ttc otc pfa pfb t1 pcf pcf.gz bdf woff woff2)
foreach(font_set bare kde gnome)
    set(hidden "")
    foreach(kind IN LISTS brelvo_font_file_kinds)
        string(APPEND hidden "<glob>*.${kind}</glob>")
    endforeach()
    set(kept "")
    foreach(folder IN LISTS brelvo_font_set_folders_${font_set})
        string(APPEND kept "<glob>${folder}/*</glob>")
    endforeach()
    file(WRITE "${BRELVO_FONT_SET_DIR}/${font_set}.conf"
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
        "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
        "  <selectfont>\n    <rejectfont>${hidden}</rejectfont>\n    <acceptfont>${kept}</acceptfont>\n  </selectfont>\n"
        "</fontconfig>\n")
endforeach()

# The status of a test that could not run all it runs for want of a program the machine lacks (a desktop's
# window manager: TestDesktops::notRunStatus in tests/support/TestDesktops.h): CTest reports it as not run,
# not as failed. QtTest never gives it: its statuses, the count of failures, stay below 128.
set(brelvo_test_not_run_status 200)

# brelvo_add_desktop_font_runs(<test>...)
# Runs each test, as registered, once more with the fonts of KDE's desktop and once with GNOME's, as
# <test>_kde and <test>_gnome, each with a home of its own; called in the folder that registered the tests.
# For the suites that look at whether text shows whole and in place.
function(brelvo_add_desktop_font_runs)
    foreach(test IN LISTS ARGN)
        get_property(env TEST ${test} PROPERTY ENVIRONMENT)
        get_property(timeout TEST ${test} PROPERTY TIMEOUT)
        get_property(lock TEST ${test} PROPERTY RESOURCE_LOCK)
        get_property(serial TEST ${test} PROPERTY RUN_SERIAL)
        list(FILTER env EXCLUDE REGEX "^(FONTCONFIG_FILE|BRELVO_TEST_ROOT)=")
        foreach(font_set kde gnome)
            set(run "${test}_${font_set}")
            add_test(NAME ${run} COMMAND ${test})
            set_tests_properties(${run} PROPERTIES
                ENVIRONMENT "${env};BRELVO_TEST_ROOT=${CMAKE_BINARY_DIR}/test-home/${run};FONTCONFIG_FILE=${BRELVO_FONT_SET_DIR}/${font_set}.conf"
                TIMEOUT ${timeout} REQUIRED_FILES "${brelvo_font_set_face_${font_set}}"
                SKIP_RETURN_CODE ${brelvo_test_not_run_status})
            if(lock)
                set_tests_properties(${run} PROPERTIES RESOURCE_LOCK "${lock}")
            endif()
            if(serial)
                set_tests_properties(${run} PROPERTIES RUN_SERIAL ON)
            endif()
        endforeach()
    endforeach()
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
        set_tests_properties(${target} PROPERTIES REQUIRED_FILES "${brelvo_font_set_face_bare}"
            SKIP_RETURN_CODE ${brelvo_test_not_run_status})
        set(env "BRELVO_TEST_ROOT=${CMAKE_BINARY_DIR}/test-home/${target}"
                "FONTCONFIG_FILE=${BRELVO_FONT_SET_DIR}/bare.conf"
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
        set_tests_properties(${target} PROPERTIES ENVIRONMENT "${env}")
        brelvo_set_test_timeout(${target} 300)
        if(ARG_SERIAL)
            set_tests_properties(${target} PROPERTIES RUN_SERIAL ON)
        elseif(ARG_GUI AND area MATCHES "^(ui|automation)")
            set_tests_properties(${target} PROPERTIES RESOURCE_LOCK desktop_input)
        endif()
    endforeach()
endfunction()
