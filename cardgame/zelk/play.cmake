# The card questions of the play road, kept free of the view so tests can ask them directly.
zelk_library(cardgame_zelk_hand
  SOURCES ZelkHandLogic.cpp
  LIBS rules)

zelk_test(cardgame_zelk_hand_tests LABEL cardgame KIND unit
  SOURCES tests/ZelkHandLogicTest.cpp
  LIBS cardgame_zelk_hand)

# The view's play-road files (ZelkGameView{Play,Server,Auto,Dispatch,ShowHand,Around}.cpp) are in
# cardgame_zelk_view by gameview.cmake, which is read first; they ask the hand questions above and
# open the frame's request boxes.
target_link_libraries(cardgame_zelk_view PUBLIC cardgame_zelk_hand frame_ui_boxes)

zelk_test(cardgame_zelk_play_tests LABEL cardgame KIND unit
  SOURCES tests/ZelkGameViewPlayTest.cpp
  LIBS cardgame_zelk_view)
