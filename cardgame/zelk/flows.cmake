# The client's flows end to end against the stand-in server and hall.
zelk_test(cardgame_zelk_flow_tests LABEL cardgame KIND integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ZelkFlowsTest.cpp
  LIBS cardgame_zelk_app zelk_server_core zelk_hall_core platform_net)
# The own name and values across the hall, the server and the user table they share.
zelk_test(cardgame_zelk_account_flow_tests LABEL cardgame KIND integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ZelkAccountFlowsTest.cpp
  LIBS cardgame_zelk_app zelk_server_core zelk_hall_core platform_net)
