# The text renderer and its markup, on the platform fonts.
target_sources(engine_runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TextRenderer.cpp)
target_link_libraries(engine_runtime PUBLIC platform_font)

zelk_test(engine_runtime_text_tests LABEL engine-runtime KIND unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TextRendererTest.cpp LIBS engine_runtime)
