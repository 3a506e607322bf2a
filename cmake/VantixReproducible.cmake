# Release builds give the same bytes in any folder at any time: no build
# paths in the binaries, and no link time in a Windows program's header.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  # The later map wins: the build tree, inside the source tree, comes second.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                      -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
  if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()
