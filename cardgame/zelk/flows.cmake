# The client's flows end to end against the stand-in server and hall.
zelk_test(cardgame_zelk_flow_tests LABEL cardgame KIND integration TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ZelkFlowsTest.cpp
  LIBS cardgame_zelk_app zelk_server_core zelk_hall_core platform_net)
if(ZELK_TESTS)
  target_compile_definitions(cardgame_zelk_flow_tests PRIVATE ZELK_SKIN_DIR="$<TARGET_FILE_DIR:zelk>/skins")
  add_dependencies(cardgame_zelk_flow_tests zelk-skin-folder)
endif()
# What the stand-ins keep across programs and runs: the user table the hall and the server
# share, and a match room's matches one after another.
zelk_test(cardgame_zelk_standin_flow_tests LABEL cardgame KIND integration TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ZelkStandInFlowsTest.cpp
  LIBS cardgame_zelk_app zelk_server_core zelk_hall_core platform_net)

# Every control pressed through the display in the states a player meets it.
zelk_test(cardgame_zelk_control_sweep_tests LABEL cardgame KIND integration TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ControlSweepTest.cpp
  LIBS cardgame_zelk_app zelk_server_core zelk_hall_core platform_net)
if(ZELK_TESTS)
  # The skin the program draws with lies beside the built program.
  target_compile_definitions(cardgame_zelk_control_sweep_tests PRIVATE ZELK_SKIN_DIR="$<TARGET_FILE_DIR:zelk>/skins")
  add_dependencies(cardgame_zelk_control_sweep_tests zelk-skin-folder)
endif()
