# Web page views of the advert bar and the program's own link schemes.
target_sources(frame_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/HtmlView.cpp)

zelk_test(frame_app_web_tests LABEL frame-app KIND unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/HtmlViewTest.cpp
  LIBS frame_app)

# The browser behind the views: the page helper inside our window.
target_sources(frame_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/WebPageBrowser.cpp)
target_link_libraries(frame_app PUBLIC platform_webview)

# With the real page engine under a virtual X server (the fixture starts it).
zelk_test(frame_app_web_display_tests LABEL frame-app KIND display TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/WebPageDisplayTest.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/XPixels.cpp
  LIBS frame_app platform_display X11)
if(ZELK_TESTS)
  target_compile_definitions(frame_app_web_display_tests PRIVATE ZELK_WEBVIEW_HELPER="$<TARGET_FILE:zelk-webview>")
  add_dependencies(frame_app_web_display_tests zelk-webview)
endif()
