# The import graph runs one way; the build enforces it per library, this names every offender.
add_test(NAME structure.layers
         COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src"
                 -P "${CMAKE_CURRENT_LIST_DIR}/check-layers.cmake")
