# The frame's requests to the game server and their replies.
target_sources(frame_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/GameRequests.cpp)
zelk_test(frame_app_request_tests LABEL frame-app KIND integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RequestTest.cpp
  LIBS frame_app zelk_server_core)
