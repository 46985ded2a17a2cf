# The input module: window input turned into input events for scene objects.
target_sources(engine_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/InputModule.cpp)

zelk_test(engine_objects_input_tests LABEL engine-objects KIND unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/InputModuleTest.cpp
  LIBS engine_objects)
