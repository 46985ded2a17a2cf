# The notification sink and the game-data interface.
target_sources(frame_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/GameNotify.cpp)
zelk_test(frame_app_notify_tests LABEL frame-app KIND unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/NotifyTest.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/RecordReaderTest.cpp
  LIBS frame_app)
