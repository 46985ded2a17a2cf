# The web view as a child control of a dialog or window.
target_sources(frame_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/HtmlCtrl.cpp)
zelk_test(frame_app_htmlctrl_tests LABEL frame-app KIND unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/HtmlCtrlTest.cpp
  LIBS frame_app platform_msg)
