# Image records, the pps codec and the software blitter.
target_sources(engine_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ImageRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PpsImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlitGeometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Blitter.cpp)
find_package(ZLIB REQUIRED)
target_link_libraries(engine_runtime PUBLIC ZLIB::ZLIB)

zelk_test(engine_runtime_image_tests LABEL engine-runtime KIND unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ImageRecordsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PpsImageTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/BlitGeometryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/BlitterTest.cpp
  LIBS engine_runtime)
