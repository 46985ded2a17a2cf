# Card model, shared records and the card-pattern family (matching, comparison, hint search).
target_sources(rules PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Cards.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardPatterns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZelkPatterns.cpp)

zelk_test(rules_cards_tests LABEL rules KIND unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/CardModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/RecordsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PatternMatchTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/HintSearchTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/HintPropertyTest.cpp
  LIBS rules)

