# capturo_add_library(<target> [SOURCES files...] [GLOB] [LIBS deps...] [PRIVATE_LIBS deps...])
# GLOB picks up every .h/.cpp of the current folder, so adding a class needs no CMake edit.
#
# Headers are included as "<folder>/<Header>.h". A library does not see the whole src/
# tree: it sees its own folder and, through its link libraries, the folders of the libraries
# it uses. Each library therefore exports a private include root holding one link named
# after its folder, so that a file which includes a header of a library it does not link
# fails to compile instead of quietly turning the layering upside down.
function(capturo_add_library target)
    cmake_parse_arguments(ARG "GLOB" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
    set(sources ${ARG_SOURCES})
    if(ARG_GLOB)
        file(GLOB globbed CONFIGURE_DEPENDS
             "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
        list(APPEND sources ${globbed})
    endif()
    add_library(${target} STATIC ${sources})
    capturo_export_folder(${target} "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# Makes "<folder name>/..." includable for <target> and for everything that links it.
function(capturo_export_folder target folder)
    get_filename_component(name "${folder}" NAME)
    set(root "${PROJECT_BINARY_DIR}/include/${target}")
    file(MAKE_DIRECTORY "${root}")
    if(NOT IS_SYMLINK "${root}/${name}")
        file(CREATE_LINK "${folder}" "${root}/${name}" SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC "${root}")
endfunction()
