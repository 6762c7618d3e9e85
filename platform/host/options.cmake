# Live sound: the speaker plays through SDL2's audio where the build finds
# the library (Debian: libsdl2-dev); without it the speaker is silent.
option(KVNX_LIVE_SOUND "Play the speaker on the host's audio output (SDL2)" ON)
set(KVNX_SDL2_FOUND OFF)
if(KVNX_LIVE_SOUND)
  find_package(SDL2 CONFIG QUIET)
  if(TARGET SDL2::SDL2)
    set(KVNX_SDL2_FOUND ON)
  endif()
endif()
if(KVNX_SDL2_FOUND)
  message(STATUS "Korvanex: live sound through SDL2 ${SDL2_VERSION}")
  target_sources(kvnx_host PRIVATE
                 ${CMAKE_SOURCE_DIR}/platform/host/audio/sdl_live_sound.cpp)
  target_link_libraries(kvnx_host PRIVATE SDL2::SDL2)
else()
  message(STATUS "Korvanex: no SDL2 found, the speaker is silent")
  target_sources(kvnx_host PRIVATE
                 ${CMAKE_SOURCE_DIR}/platform/host/audio/no_live_sound.cpp)
endif()
