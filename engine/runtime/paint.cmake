# The abstract painter (image cache, decoding and frame rate) and the image view it draws.
target_sources(engine_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LmImageView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PaintModule.cpp)
target_link_libraries(engine_runtime PUBLIC platform_image)

zelk_test(engine_runtime_paint_tests LABEL engine-runtime KIND unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PaintModuleTest.cpp LIBS engine_runtime ZLIB::ZLIB)
