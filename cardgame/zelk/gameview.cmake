# This game's table view with its card sprites and player boards. The fragments read after this
# one (CMakeLists.txt names the order) may add sources, libraries or tests to cardgame_zelk_view.
zelk_library(cardgame_zelk_view
  SOURCES ZelkCardSprite.cpp ZelkPlayerBoard.cpp
    ZelkGameView.cpp ZelkGameViewAround.cpp ZelkGameViewAuto.cpp ZelkGameViewDeal.cpp
    ZelkGameViewDispatch.cpp ZelkGameViewPlay.cpp ZelkGameViewResult.cpp ZelkGameViewServer.cpp
    ZelkGameViewShowHand.cpp
  LIBS cardgame_zelk cardgame_zelk_panels cardgame_template_view frame_ui rules)

zelk_test(cardgame_zelk_view_tests LABEL cardgame KIND unit
  SOURCES tests/ZelkCardSpriteTest.cpp tests/ZelkPlayerBoardTest.cpp tests/ZelkGameViewTest.cpp
  LIBS cardgame_zelk_view)
