# Platform code lives beside what it implements as name_win32.cpp / name_posix.cpp.
# vantix_platform_sources(target dir base...) adds the one that fits this build.
if(WIN32)
  set(VANTIX_PLATFORM_SUFFIX win32)
else()
  set(VANTIX_PLATFORM_SUFFIX posix)
endif()

function(vantix_platform_sources target)
  foreach(base IN LISTS ARGN)
    target_sources(${target} PRIVATE ${base}_${VANTIX_PLATFORM_SUFFIX}.cpp)
  endforeach()
endfunction()

if(WIN32)
  # The ANSI stdio of mingw-w64 gives %zu, %llu and friends their C99 meaning.
  add_compile_definitions(__USE_MINGW_ANSI_STDIO=1 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  # One self-contained .exe: no mingw runtime DLLs to ship or to find under Wine.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
