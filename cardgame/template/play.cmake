# The table view's commands, card selection, plays, turns and game flow.
target_sources(cardgame_template_view PRIVATE
  CardGameViewDispatch.cpp CardGameViewPlay.cpp CardGameViewTurn.cpp CardGameViewGame.cpp)
# The card-view request box.
target_link_libraries(cardgame_template_view PUBLIC frame_ui_boxes)

zelk_test(cardgame_view_play_tests LABEL cardgame KIND unit
  SOURCES tests/CardGameViewPlayTest.cpp
  LIBS cardgame_template_view)

zelk_test(cardgame_view_server_tests LABEL cardgame KIND integration
  SOURCES tests/CardGameViewServerTest.cpp
  LIBS cardgame_template_view zelk_server_core)
