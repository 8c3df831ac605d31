# The built user interface becomes a generated C++ table, rebuilt whenever a
# file of the build folder changes (new hashed names re-run the glob). The
# tool keeps the compressed files in embed-cache/ by content and leaves the
# table untouched when it would not change; custom commands restat their
# output, so a rebuilt but identical user interface relinks nothing.
file(GLOB_RECURSE QUORVEL_DIST_FILES CONFIGURE_DEPENDS "${QUORVEL_FRONTEND_DIST}/*")
set(QUORVEL_EMBEDDED_CPP "${CMAKE_BINARY_DIR}/generated/embedded_ui_table.cpp")

if(CMAKE_CROSSCOMPILING)
  # The tool must run here: take it from a native build of this tree.
  set(QUORVEL_HOST_EMBED_TOOL "" CACHE FILEPATH "embed_assets built for the build machine")
  if(NOT QUORVEL_HOST_EMBED_TOOL)
    message(FATAL_ERROR "Set QUORVEL_HOST_EMBED_TOOL to a native embed_assets when cross-compiling")
  endif()
  set(QUORVEL_EMBED_COMMAND "${QUORVEL_HOST_EMBED_TOOL}")
  set(QUORVEL_EMBED_DEPENDS "")
else()
  set(QUORVEL_EMBED_COMMAND $<TARGET_FILE:embed_assets>)
  set(QUORVEL_EMBED_DEPENDS embed_assets)
endif()

add_custom_command(
  OUTPUT "${QUORVEL_EMBEDDED_CPP}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND ${QUORVEL_EMBED_COMMAND} "${QUORVEL_FRONTEND_DIST}" "${QUORVEL_EMBEDDED_CPP}"
          "${CMAKE_BINARY_DIR}/embed-cache"
  DEPENDS ${QUORVEL_EMBED_DEPENDS} ${QUORVEL_DIST_FILES}
  COMMENT "Embedding the built user interface"
  VERBATIM)
add_library(quorvel_embedded_ui STATIC "${QUORVEL_EMBEDDED_CPP}")
target_link_libraries(quorvel_embedded_ui PUBLIC quorvel_core)
