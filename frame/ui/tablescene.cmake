# The frame-level base of the table view ("MainGame"): recorder, idle-kick timer, start check.
zelk_library(frame_ui_table
  SOURCES TableScene.cpp
  LIBS frame_app engine_objects)

zelk_test(frame_ui_table_tests LABEL frame-ui KIND unit
  SOURCES tests/TableSceneTest.cpp
  LIBS frame_ui_table)
