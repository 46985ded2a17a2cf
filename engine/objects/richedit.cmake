# The rich edit, its markup and the input box.
target_sources(engine_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LmRichEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmRichMarkup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmRichInput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmRichDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmInputBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmDesktopHosts.cpp)
target_link_libraries(engine_objects PUBLIC platform_shell)

zelk_test(engine_objects_richedit_tests LABEL engine-objects KIND unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/LmRichEditTest.cpp
  LIBS engine_objects)

zelk_test(engine_objects_desktop_tests LABEL engine-objects KIND unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/LmDesktopHostsTest.cpp
  LIBS engine_objects)
