# The host window with the object layer's modules: the registry and the input module it makes.
zelk_test(engine_objects_host_tests LABEL engine-objects KIND unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/SceneHostTest.cpp
  LIBS engine_objects)

# A look at the engine with its object layer on a real display (run by hand: scene_demo [milliseconds]).
if(ZELK_TESTS)
  add_executable(scene_demo ${CMAKE_CURRENT_LIST_DIR}/demo/SceneDemo.cpp)
  target_link_libraries(scene_demo PRIVATE zelk_options engine_objects)
  set_target_properties(scene_demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
