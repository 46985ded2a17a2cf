# A cut link and a server that went away, with the client, the server and the hall in one process
# and a relay between client and server; the client's relaunch goes to a recorder program.
add_executable(relaunch_recorder ${CMAKE_CURRENT_LIST_DIR}/RelaunchRecorder.cpp)
set_target_properties(relaunch_recorder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

zelk_test(lost_link_tests LABEL tests KIND integration TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LostLinkTest.cpp
  LIBS cardgame_zelk_app zelk_server_core zelk_hall_core platform_net)
if(ZELK_TESTS)
  target_compile_definitions(lost_link_tests PRIVATE ZELK_RELAUNCH_RECORDER="$<TARGET_FILE:relaunch_recorder>"
    ZELK_CLIENT_PROGRAM="$<TARGET_FILE:zelk>")
  add_dependencies(lost_link_tests relaunch_recorder zelk zelk-skin-folder)
endif()
