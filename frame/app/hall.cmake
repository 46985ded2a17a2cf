# The hall channel, the comm relay thread, the notice download and the hall utilities.
target_sources(frame_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GameCommThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HallChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NoticeFetch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HallUtil.cpp)
target_link_libraries(frame_app PUBLIC pexlib platform_msg platform_inet platform_audio platform_shell platform_core zelk_res)

zelk_test(frame_app_hall_tests LABEL frame-app KIND integration
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/GameCommThreadTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/HallChannelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/NoticeFetchTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/HallUtilTest.cpp
  LIBS frame_app zelk_hall_core)
