# The card-game level of the application and of the notification sink.
target_sources(cardgame_template PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CardGameApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardNotify.cpp)
target_link_libraries(cardgame_template PUBLIC frame_app)
