# This game's table view with its card sprites and player boards. Every ZelkGameView*.cpp beside
# this file belongs to the library; this fragment sorts before the others, so a later fragment may
# also add sources, libraries or tests to cardgame_zelk_view.
file(GLOB zelk_view_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ZelkGameView*.cpp)

zelk_library(cardgame_zelk_view
  SOURCES ZelkCardSprite.cpp ZelkPlayerBoard.cpp ${zelk_view_sources}
  LIBS cardgame_zelk cardgame_zelk_panels cardgame_template_view frame_ui rules)

zelk_test(cardgame_zelk_view_tests LABEL cardgame KIND unit
  SOURCES tests/ZelkCardSpriteTest.cpp tests/ZelkPlayerBoardTest.cpp tests/ZelkGameViewTest.cpp
  LIBS cardgame_zelk_view)
