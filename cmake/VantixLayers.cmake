# One library per folder of src/, linked only downward:
#   win32 <- base <- image, serial, record
#   image, serial <- protocol <- sim
#   protocol, record <- station    (it writes the records)
#   record <- report               (vantix report reads them)
#   station, report, sim <- cli;   protocol, station <- gui (no report)
# vantix_layer_include(target folder) gives a target an include root of its
# own that holds nothing but a link to src/<folder>, so `#include "x/y.h"`
# finds only the target's own folder and those of the libraries it links.
# An include of a layer above fails to compile.
function(vantix_layer_include target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
