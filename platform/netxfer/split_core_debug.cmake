# Splits a built core into the image a program carries, without debug
# information, and that information, filed by the core's build id where gdb
# looks for it (debug-file-directory DEBUG_DIR):
#   cmake -DCORE=<built core> -DIMAGE=<image to carry> -DDEBUG_DIR=<dir>
#         -DOBJCOPY=<objcopy> -DREADELF=<readelf> -P split_core_debug.cmake
# Only the latest debug file of each core is kept.
execute_process(COMMAND ${READELF} -n ${CORE} OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${CORE} has no build id")
endif()
set(debug ${DEBUG_DIR}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
get_filename_component(name ${CORE} NAME)
set(latest ${DEBUG_DIR}/${name}.latest)
if(EXISTS ${latest})
  file(READ ${latest} previous)
  if(NOT previous STREQUAL debug)
    file(REMOVE ${previous})
  endif()
endif()
get_filename_component(debug_dir ${debug} DIRECTORY)
get_filename_component(image_dir ${IMAGE} DIRECTORY)
file(MAKE_DIRECTORY ${debug_dir} ${image_dir})
execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${CORE} ${debug} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJCOPY} --strip-debug --add-gnu-debuglink=${debug} ${CORE} ${IMAGE}.new
                COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${IMAGE}.new ${IMAGE})
file(WRITE ${latest} ${debug})
