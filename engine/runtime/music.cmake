# Engine sound: MusicModule and the MIDI file player, on the platform mixer and MIDI device.
target_sources(engine_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LmMidiPlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MusicModule.cpp)
target_link_libraries(engine_runtime PUBLIC platform_audio platform_midi)

zelk_test(engine_runtime_music_tests LABEL engine-runtime KIND unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/LmMidiPlayerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/MusicModuleTest.cpp
  LIBS engine_runtime)

# The same on the synthesizer device and its thread.
zelk_test(engine_runtime_music_synth_tests LABEL engine-runtime KIND integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/MusicSynthTest.cpp
  LIBS engine_runtime)
