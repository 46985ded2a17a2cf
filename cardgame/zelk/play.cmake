# The card questions of the play road, kept free of the view so tests can ask them directly.
zelk_library(cardgame_zelk_hand
  SOURCES ZelkHandLogic.cpp
  LIBS rules)

zelk_test(cardgame_zelk_hand_tests LABEL cardgame KIND unit
  SOURCES tests/ZelkHandLogicTest.cpp
  LIBS cardgame_zelk_hand)
