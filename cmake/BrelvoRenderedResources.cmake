# Icons and cursors are kept as SVG sources; their PNG bitmaps (1x and @2x) are rendered by the build.
# resources/rendered-sizes.txt gives each rendered PNG's pixel size ("<path under resources/> <width> <height>").

add_executable(svgrender "${CMAKE_SOURCE_DIR}/resources/svgrender/main.cpp")
target_link_libraries(svgrender PRIVATE Qt5::Gui Qt5::Svg)
set_target_properties(svgrender PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")

set(BRELVO_RENDERED_DIR "${CMAKE_BINARY_DIR}/rendered-resources")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/resources/rendered-sizes.txt")
file(STRINGS "${CMAKE_SOURCE_DIR}/resources/rendered-sizes.txt" brelvo_rendered_sizes)
foreach(entry IN LISTS brelvo_rendered_sizes)
    string(REPLACE " " ";" entry "${entry}")
    list(POP_FRONT entry rendered_path)
    set(BRELVO_RENDERED_SIZE_${rendered_path} ${entry})
endforeach()

# brelvo_add_rendered_resources(<target> <qrc files...>)
# Writes each .qrc into the build folder with its paths made absolute, pointing every PNG that has an SVG
# source at the build's rendering of it, and compiles the result into <target>. Aliases stay as written.
function(brelvo_add_rendered_resources target)
    foreach(qrc IN LISTS ARGN)
        get_filename_component(qrc_dir "${qrc}" DIRECTORY)
        file(RELATIVE_PATH qrc_relative "${CMAKE_SOURCE_DIR}" "${qrc}")
        set(generated_qrc "${CMAKE_BINARY_DIR}/rendered-qrc/${qrc_relative}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${qrc}")
        file(STRINGS "${qrc}" lines)
        set(content "")
        foreach(line IN LISTS lines)
            if(line MATCHES "^(.*<file[^>]*>)([^<]+)(</file>.*)$")
                set(head "${CMAKE_MATCH_1}")
                set(path "${CMAKE_MATCH_2}")
                set(tail "${CMAKE_MATCH_3}")
                get_filename_component(path "${path}" ABSOLUTE BASE_DIR "${qrc_dir}")
                file(RELATIVE_PATH under_resources "${CMAKE_SOURCE_DIR}/resources" "${path}")
                set(size ${BRELVO_RENDERED_SIZE_${under_resources}})
                if(size)
                    string(REGEX REPLACE "(@2x)?\\.png$" ".svg" svg "${path}")
                    set(rendered "${BRELVO_RENDERED_DIR}/${under_resources}")
                    get_property(known GLOBAL PROPERTY BRELVO_RENDERED_OUTPUTS)
                    if(NOT rendered IN_LIST known)
                        get_filename_component(rendered_dir "${rendered}" DIRECTORY)
                        add_custom_command(OUTPUT "${rendered}"
                            COMMAND "${CMAKE_COMMAND}" -E make_directory "${rendered_dir}"
                            COMMAND svgrender "${svg}" "${rendered}" ${size}
                            DEPENDS svgrender "${svg}"
                            COMMENT "Rendering ${under_resources}" VERBATIM)
                        set_property(GLOBAL APPEND PROPERTY BRELVO_RENDERED_OUTPUTS "${rendered}")
                        target_sources(${target} PRIVATE "${rendered}")
                    endif()
                    set(path "${rendered}")
                endif()
                set(line "${head}${path}${tail}")
            endif()
            string(APPEND content "${line}\n")
        endforeach()
        set(previous "")
        if(EXISTS "${generated_qrc}")
            file(READ "${generated_qrc}" previous)
        endif()
        if(NOT previous STREQUAL content)
            file(WRITE "${generated_qrc}" "${content}")
        endif()
        qt5_add_resources(compiled "${generated_qrc}")
        # Each compiled resource defines the same file-local tables, so it stays out of unity sources.
        set_source_files_properties(${compiled} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        target_sources(${target} PRIVATE ${compiled})
    endforeach()
endfunction()
