# The side panel: the system bar, the chat box and the input bar.
zelk_library(frame_ui_sysbar
  SOURCES SystemBar.cpp SystemBarChat.cpp SystemBarChildren.cpp SystemBarHost.cpp ChatBox.cpp InputBar.cpp
  LIBS frame_ui_gameframe frame_ui_lists frame_ui frame_app engine_objects platform_core)

zelk_test(frame_ui_sysbar_tests LABEL frame-ui KIND unit
  SOURCES tests/SystemBarTest.cpp
  LIBS frame_ui_sysbar)
