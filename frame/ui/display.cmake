# The frame's dialogs on a virtual X server (skipped when Xvfb cannot start).
zelk_test(frame_ui_display_tests LABEL frame-ui KIND display
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/DialogDisplayTest.cpp
  ${CMAKE_SOURCE_DIR}/engine/runtime/tests/XScreenPixel.cpp
  LIBS frame_ui_sysbar frame_ui_boxes X11)
