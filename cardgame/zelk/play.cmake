# The card questions of the play road, kept free of the view so tests can ask them directly.
zelk_library(cardgame_zelk_hand
  SOURCES ZelkHandLogic.cpp
  LIBS rules)

zelk_test(cardgame_zelk_hand_tests LABEL cardgame KIND unit
  SOURCES tests/ZelkHandLogicTest.cpp
  LIBS cardgame_zelk_hand)

# The game view's play roads join the view's library. This fragment is read before the view's own
# (view.cmake), so the joining waits until the whole folder has been read.
function(zelk_attach_play_roads)
  if(NOT TARGET cardgame_zelk_view)
    # The view's fragment has not landed yet: its library is built from its sources here.
    zelk_library(cardgame_zelk_view
      SOURCES ZelkGameView.cpp ZelkGameViewDeal.cpp ZelkGameViewResult.cpp ZelkCardSprite.cpp ZelkPlayerBoard.cpp
      LIBS cardgame_template_view cardgame_zelk cardgame_zelk_panels)
  endif()
  target_sources(cardgame_zelk_view PRIVATE
    ZelkGameViewPlay.cpp ZelkGameViewServer.cpp ZelkGameViewAuto.cpp ZelkGameViewDispatch.cpp
    ZelkGameViewShowHand.cpp ZelkGameViewAround.cpp)
  target_link_libraries(cardgame_zelk_view PUBLIC cardgame_zelk_hand frame_ui frame_ui_boxes)
  zelk_test(cardgame_zelk_play_tests LABEL cardgame KIND unit
    SOURCES tests/ZelkGameViewPlayTest.cpp
    LIBS cardgame_zelk_view)
endfunction()
cmake_language(DEFER CALL zelk_attach_play_roads)
