# The engine's host window and the painter that presents through the display service.
target_sources(engine_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GdiPaintModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LumetraWnd.cpp)
target_link_libraries(engine_runtime PUBLIC platform_display platform_msg)

zelk_test(engine_runtime_host_tests LABEL engine-runtime KIND unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/GdiPaintModuleTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/LumetraWndTest.cpp
  LIBS engine_runtime)

# A look at the host window on a real display (run by hand: host_demo [milliseconds]).
if(ZELK_TESTS)
  add_executable(host_demo ${CMAKE_CURRENT_LIST_DIR}/demo/HostDemo.cpp)
  target_link_libraries(host_demo PRIVATE zelk_options engine_runtime)
  set_target_properties(host_demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()

# The same on a virtual X server (skipped when Xvfb cannot start).
zelk_test(engine_runtime_host_display_tests LABEL engine-runtime KIND display SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/HostDisplayTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/XScreenPixel.cpp
  LIBS engine_runtime X11)
