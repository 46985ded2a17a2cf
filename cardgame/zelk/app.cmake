# This game's application, main window, connection and notification sink, and the program.
target_sources(cardgame_zelk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ZelkApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZelkConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZelkNotify.cpp)

add_executable(zelk ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(zelk PRIVATE zelk_options cardgame_zelk)
# The client's settings (link and hall keys, the game settings) go beside the program once; a
# later build keeps what the player changed.
add_custom_command(TARGET zelk POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_CURRENT_LIST_DIR}/zelk.ini -DDST=$<TARGET_FILE_DIR:zelk>/zelk.ini
          -P ${CMAKE_CURRENT_LIST_DIR}/CopyIfMissing.script)

