# The frame's page windows: the application's side of their views and the page box over the table.
zelk_library(frame_ui_web
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppWebHost.cpp ${CMAKE_CURRENT_LIST_DIR}/WebPageBox.cpp
  LIBS frame_app engine_objects platform_core)
target_link_libraries(frame_ui_lists PUBLIC frame_ui_web)
target_link_libraries(frame_ui_gameframe PUBLIC frame_ui_web)
