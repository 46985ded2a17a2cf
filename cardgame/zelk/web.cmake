# The advert page in the running program: zelk-hall starting the real zelk under a virtual X server.
zelk_test(cardgame_zelk_web_display_tests LABEL cardgame KIND display TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ZelkWebPageDisplayTest.cpp ${CMAKE_SOURCE_DIR}/frame/app/tests/XPixels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/XDesktop.cpp
  LIBS zelk_server_core platform_core platform_image X11 Xtst)
if(ZELK_TESTS)
  target_compile_definitions(cardgame_zelk_web_display_tests PRIVATE ZELK_BIN_DIR="$<TARGET_FILE_DIR:zelk>/")
  add_dependencies(cardgame_zelk_web_display_tests zelk zelk-hall zelk-webview zelk-advert-domain zelk-skin-folder)
endif()
