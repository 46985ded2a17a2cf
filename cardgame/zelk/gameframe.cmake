# This game's root scene object.
zelk_library(cardgame_zelk_frame
  SOURCES ZelkGameFrame.cpp
  LIBS frame_ui_gameframe rules)

zelk_test(cardgame_zelk_frame_tests LABEL cardgame KIND unit
  SOURCES tests/ZelkGameFrameTest.cpp
  LIBS cardgame_zelk_frame)
