# The card-game level of the application and of the notification sink (they reach the table view).
zelk_library(cardgame_template_app
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CardGameApp.cpp ${CMAKE_CURRENT_LIST_DIR}/CardNotify.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DesktopSeams.cpp
  LIBS cardgame_template cardgame_template_view frame_ui_gameframe frame_ui_lists frame_ui_table frame_app
       platform_filechooser)

zelk_test(cardgame_association_tests LABEL cardgame KIND unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/FileAssociationTest.cpp
  LIBS cardgame_template_app)
