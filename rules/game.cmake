# This game's table rules (deal, play, scores, records) and their tests.
target_sources(rules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ZelkGame.cpp)
target_link_libraries(rules PUBLIC pexlib)

zelk_test(rules_game_tests LABEL rules KIND unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZelkGameTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/SelfPlayTest.cpp
  LIBS rules)
