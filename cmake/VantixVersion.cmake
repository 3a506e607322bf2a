# The version in one place: project(VERSION) gives it, and one generated
# header hands it to the code, the resources and the release scripts
# (scripts/release.sh reads it from build/<preset>/include/vantix_version/).
if(NOT PROJECT_VERSION_PATCH)
  set(PROJECT_VERSION_PATCH 0)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vantix_version.h.in
               ${CMAKE_BINARY_DIR}/include/vantix_version/vantix_version.h @ONLY)
add_library(vantix_version INTERFACE)
add_library(vantix::version ALIAS vantix_version)
target_include_directories(vantix_version INTERFACE ${CMAKE_BINARY_DIR}/include/vantix_version)
