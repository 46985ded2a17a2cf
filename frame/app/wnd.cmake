# The program's spine at the frame level: start-up and shutdown of the application, the main
# window on the engine's host window, and the comm thread's wait dialog.
target_sources(frame_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GameFrameWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommWaitDlg.cpp)
target_link_libraries(frame_app PUBLIC engine_objects platform_display platform_msg platform_font)

zelk_test(frame_app_wnd_tests LABEL frame-app KIND integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/GameFrameWndTest.cpp
  LIBS frame_app)
