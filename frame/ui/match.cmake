# The GameFrame's match screens.
add_library(frame_ui_match_obj OBJECT ${CMAKE_CURRENT_LIST_DIR}/GameFrameMatch.cpp)
target_link_libraries(frame_ui_match_obj PRIVATE frame_app engine_objects frame_ui_boxes frame_ui)
