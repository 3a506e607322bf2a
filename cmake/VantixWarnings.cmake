# Warnings for our own targets only; third-party code keeps its own flags.
add_library(vantix_warnings INTERFACE)
target_compile_options(vantix_warnings INTERFACE -Wall -Wextra -Wshadow -Wformat=2)
if(VANTIX_WERROR)
  target_compile_options(vantix_warnings INTERFACE -Werror)
endif()
