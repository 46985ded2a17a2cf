# The user table after zelk-server is killed in the middle of its run.
zelk_test(killed_server_tests LABEL tests KIND integration TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KilledServerTest.cpp
  LIBS zelk_server_core platform_net)
if(ZELK_TESTS)
  target_compile_definitions(killed_server_tests PRIVATE ZELK_SERVER_PROGRAM="$<TARGET_FILE:zelk-server>")
  add_dependencies(killed_server_tests zelk-server)
endif()
