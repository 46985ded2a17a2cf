# Table base: chairs, players and lookers, status and turns, start checks, results and settlement.
target_sources(rules PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TableBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TableSettle.cpp)

zelk_test(rules_table_tests LABEL rules KIND unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/TableSeatingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/TableTurnsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/TableStartTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/TableSettleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/TableSampleTest.cpp
  LIBS rules)
