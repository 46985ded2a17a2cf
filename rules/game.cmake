# This game's table rules (deal, play, scores, records) and their tests.
target_sources(rules PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ZelkGame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZelkRules.cpp)

zelk_test(rules_game_tests LABEL rules KIND unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZelkGameTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/SelfPlayTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZelkRulesTest.cpp
  LIBS rules)
