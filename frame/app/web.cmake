# Web page views of the advert bar and the program's own link schemes.
target_sources(frame_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/HtmlView.cpp)

zelk_test(frame_app_web_tests LABEL frame-app KIND unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/HtmlViewTest.cpp
  LIBS frame_app)
