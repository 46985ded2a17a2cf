# The frame's root scene object, its exit roads, the player details board and the input box.
zelk_library(frame_ui_gameframe
  SOURCES GameFrame.cpp LeaveGame.cpp PlayerDetails.cpp InputMessageBox.cpp
  LIBS frame_ui frame_ui_boxes frame_ui_lists frame_app engine_objects platform_core)

zelk_test(frame_ui_gameframe_tests LABEL frame-ui KIND unit
  SOURCES tests/GameFrameTest.cpp
  LIBS frame_ui_gameframe)
