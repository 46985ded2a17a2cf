# The template's table view: card sprites, player boards and CCardGameView. Further view files
# join this library from their own fragments with target_sources(cardgame_template_view ...),
# read after this one (CMakeLists.txt names the order).
zelk_library(cardgame_template_view
  SOURCES CardSprite.cpp CardPlayerBoard.cpp CardGameView.cpp CardGameViewReady.cpp
  LIBS cardgame_template frame_ui_table engine_objects rules)

zelk_test(cardgame_template_view_tests LABEL cardgame KIND unit
  SOURCES tests/CardSpriteTest.cpp tests/CardPlayerBoardTest.cpp tests/CardGameViewTest.cpp
  LIBS cardgame_template_view)
