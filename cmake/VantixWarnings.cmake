# Warnings for our own targets only; third-party code keeps its own flags.
add_library(vantix_warnings INTERFACE)
add_library(vantix::warnings ALIAS vantix_warnings)
target_compile_options(vantix_warnings INTERFACE -Wall -Wextra -Wshadow -Wformat=2)
if(VANTIX_WERROR)
  target_compile_options(vantix_warnings INTERFACE -Werror)
endif()
# GCC 12 sees overlapping copies inside libstdc++'s own string insert and
# operator+ once they are inlined with optimisation (GCC bug 105651): a
# false warning about the library's code, which -Werror made a failed build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(vantix_warnings INTERFACE -Wno-restrict)
endif()
