# capturo_add_library(<target> [SOURCES files...] [GLOB] LIBS deps...)
# GLOB picks up every .h/.cpp of the current folder, so adding a class needs no CMake edit.
function(capturo_add_library target)
    cmake_parse_arguments(ARG "GLOB" "" "SOURCES;LIBS" ${ARGN})
    set(sources ${ARG_SOURCES})
    if(ARG_GLOB)
        file(GLOB globbed CONFIGURE_DEPENDS
             "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
        list(APPEND sources ${globbed})
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()
