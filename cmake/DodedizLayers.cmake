# The layers of src/, lowest first: each may include the headers of the
# folders below it and of none above.
#
#   base <- platform <- job <- generate <- app <- ui <- main
#
# The Payment Links (links) stand on the generation run, beside the
# application layer, which does not see them: the job command line and the
# windows (ui) use them.
#
# The windows (ui) see the application layer and the links; only the
# program's entry (main) sees every layer.
#
# dodediz_layer_includes(TARGET FOLDERS folder...)
# Gives the target one include root that holds exactly the listed folders
# of src/ (as links in the build tree), so its sources include "job/X.h"
# only if "job" is listed: an include that goes the wrong way fails to
# build. Every target that compiles code including src/ headers calls it
# once, with the folders it may use.
function(dodediz_layer_includes target)
    cmake_parse_arguments(L "" "" "FOLDERS" ${ARGN})
    set(root "${CMAKE_BINARY_DIR}/layers/${target}")
    file(MAKE_DIRECTORY "${root}")
    foreach(folder IN LISTS L_FOLDERS)
        if(NOT IS_SYMLINK "${root}/${folder}")
            file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(${target} PRIVATE "${root}")
endfunction()

# Every folder of the core, for tests, fuzzers and benchmarks.
set(DODEDIZ_CORE_FOLDERS base platform job generate links catalogue)
