# This game's side panel and text tables.
zelk_library(cardgame_zelk_sysbar
  SOURCES ZelkSystemBar.cpp
  LIBS frame_ui_sysbar frame_ui_lists)

zelk_test(cardgame_zelk_sysbar_tests LABEL cardgame KIND unit
  SOURCES tests/ZelkSystemBarTest.cpp
  LIBS cardgame_zelk_sysbar)

# The table view writes card names and chat phrases from the text tables above.
target_link_libraries(cardgame_zelk_view PUBLIC cardgame_zelk_sysbar)
