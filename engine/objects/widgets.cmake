# Widgets: buttons, menus, check box, tooltip, message box, widget, scroll bar and progress bar.
target_sources(engine_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LmWidgetInput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmTextButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmCheckBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmMessageBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmWidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmScrollBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmProgressBar.cpp)

zelk_test(engine_objects_widget_tests LABEL engine-objects KIND unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/LmButtonTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/LmCheckBoxTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/LmMessageBoxTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/LmScrollBarTest.cpp
  LIBS engine_objects)
