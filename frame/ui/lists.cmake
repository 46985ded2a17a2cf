# The side panel's lists, bars and the safe-box dialogs.
zelk_library(frame_ui_lists
  SOURCES PanelHost.cpp UserList.cpp AdvertBar.cpp OperateBar.cpp MatchPlayerList.cpp MatchListBar.cpp SafeBox.cpp
  LIBS frame_ui frame_app engine_objects)

zelk_test(frame_ui_lists_tests LABEL frame-ui KIND unit
  SOURCES tests/UserListTest.cpp tests/AdvertBarTest.cpp tests/MatchListTest.cpp tests/SafeBoxTest.cpp
  LIBS frame_ui_lists)

zelk_test(frame_ui_lists_server_tests LABEL frame-ui KIND integration
  SOURCES tests/SafeBoxServerTest.cpp
  LIBS frame_ui_lists zelk_server_core)
