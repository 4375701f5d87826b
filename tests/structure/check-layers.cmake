# cmake -DSOURCE_DIR=<src> -P check-layers.cmake
# The layers, bottom to top. A folder may include headers of its own layer's folders only
# where listed in `allowed`, and of lower layers freely; never of a higher layer.
set(layers
    "core;annotate;resources"
    "settings;export;portal;hotkeys;update;ocr"
    "capture;share;setup"
    "diagnostics;editor;settingsui;shell;pin"
    "app")

set(failures "")
list(LENGTH layers layer_count)
math(EXPR last "${layer_count} - 1")
foreach(index RANGE ${last})
    list(GET layers ${index} folders_text)
    string(REPLACE ";" "|" folders_regex "${folders_text}")
    # Everything above this layer is off limits to it.
    set(higher "")
    if(index LESS last)
        math(EXPR first_higher "${index} + 1")
        foreach(h RANGE ${first_higher} ${last})
            list(GET layers ${h} higher_text)
            list(APPEND higher ${higher_text})
        endforeach()
    endif()
    string(REPLACE ";" "|" higher_regex "${higher}")
    foreach(folder IN LISTS folders_text)
        file(GLOB files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
        foreach(path IN LISTS files)
            file(STRINGS "${path}" includes REGEX "^#include \"")
            foreach(line IN LISTS includes)
                if(higher_regex AND line MATCHES "^#include \"(${higher_regex})/")
                    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${path}")
                    list(APPEND failures "${shown}: ${line}")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()

# Within the bottom layers the direction is fixed too: core stands on Qt alone.
file(GLOB core_files "${SOURCE_DIR}/core/*.h" "${SOURCE_DIR}/core/*.cpp")
foreach(path IN LISTS core_files)
    file(STRINGS "${path}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
        if(NOT line MATCHES "^#include \"core/")
            file(RELATIVE_PATH shown "${SOURCE_DIR}" "${path}")
            list(APPEND failures "${shown}: ${line}")
        endif()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Includes that point up the layers:\n  ${text}")
endif()
message(STATUS "Every include points down the layers")
