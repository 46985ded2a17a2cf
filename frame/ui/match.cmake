# The GameFrame's match screens and result dialog.
target_sources(frame_ui_gameframe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/GameFrameMatch.cpp)
zelk_test(frame_ui_match_tests LABEL frame-ui KIND unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/GameFrameMatchTest.cpp
  LIBS frame_ui_gameframe)
