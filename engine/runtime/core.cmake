# Engine core: utilities, GameCore and its module interface, resources and packs.
find_package(ZLIB REQUIRED)
target_sources(engine_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GameCore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KdrPack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmBlockPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmClock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmHash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResourceModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResourceNames.cpp)
target_link_libraries(engine_runtime PUBLIC ZLIB::ZLIB)

zelk_test(engine_runtime_core_tests LABEL engine-runtime KIND unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/LmUtilTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/GameCoreTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/KdrPackTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ResourceModuleTest.cpp
  LIBS engine_runtime)
