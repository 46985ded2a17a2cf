# The threaded CRC-32 with its progress messages, the window flash, the lock and its guards.
target_sources(pexlib PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PexCrcThread.cpp ${CMAKE_CURRENT_LIST_DIR}/PexFlash.cpp)
target_link_libraries(pexlib PUBLIC platform_display)
zelk_test(pexlib_desktop_tests LABEL pexlib KIND integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CrcThreadTest.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/GuardsTest.cpp
  LIBS pexlib)
