# The host window with the object layer's modules: the registry and the input module it makes.
zelk_test(engine_objects_host_tests LABEL engine-objects KIND unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/SceneHostTest.cpp
  LIBS engine_objects)
