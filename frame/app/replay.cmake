# Replay recorders and the replay player.
target_sources(frame_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ReplayPlayer.cpp)
zelk_test(frame_app_replay_tests LABEL frame-app KIND unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ReplayPlayerTest.cpp
  LIBS frame_app)
