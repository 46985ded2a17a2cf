# This game's application, main window, connection and notification sink, and the program.
zelk_library(cardgame_zelk_app
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZelkApp.cpp ${CMAKE_CURRENT_LIST_DIR}/ZelkConnection.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ZelkNotify.cpp
  LIBS cardgame_zelk cardgame_zelk_frame cardgame_zelk_view cardgame_zelk_sysbar cardgame_template_app rules)

add_executable(zelk ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(zelk PRIVATE zelk_options cardgame_zelk_app)
# The page helper the web views start and the file chooser's helper lie beside the program.
add_dependencies(zelk zelk-webview zelk-filechooser)
# The client's settings (link and hall keys, the game settings) go beside the program once; a
# later build keeps what the player changed and adds the sample's sections the file lacks.
add_custom_command(TARGET zelk POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_CURRENT_LIST_DIR}/zelk.ini -DDST=$<TARGET_FILE_DIR:zelk>/zelk.ini
          -P ${CMAKE_CURRENT_LIST_DIR}/CopyIfMissing.script)
if(ZELK_TESTS)
  add_test(NAME cardgame.zelk.settings-merge
    COMMAND ${CMAKE_COMMAND} -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/CopyIfMissing.script
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/settings-merge -P ${CMAKE_CURRENT_LIST_DIR}/tests/CopyIfMissingTest.cmake)
  set_tests_properties(cardgame.zelk.settings-merge PROPERTIES LABELS "cardgame;unit" TIMEOUT 60)
endif()


zelk_test(cardgame_zelk_app_tests LABEL cardgame KIND integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ZelkAppTest.cpp
  LIBS cardgame_zelk_app zelk_server_core zelk_hall_core platform_net)
if(ZELK_TESTS)
  target_compile_definitions(cardgame_zelk_app_tests PRIVATE ZELK_CLIENT_PROGRAM="$<TARGET_FILE:zelk>")
  add_dependencies(cardgame_zelk_app_tests zelk)
endif()

zelk_test(cardgame_zelk_notify_tests LABEL cardgame KIND unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ZelkNotifyTest.cpp
  LIBS cardgame_zelk_app)

zelk_test(cardgame_zelk_sweep_tests LABEL cardgame KIND integration TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/NotificationSweepTest.cpp
  LIBS cardgame_zelk_app)

# The real program on a virtual X desktop (skipped when Xvfb cannot start).
find_package(X11 REQUIRED)
zelk_test(cardgame_zelk_desktop_tests LABEL cardgame KIND display TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ZelkDesktopTest.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/XDesktop.cpp
    ${CMAKE_SOURCE_DIR}/frame/app/tests/XPixels.cpp
  LIBS cardgame_zelk_app zelk_server_core zelk_hall_core platform_net X11::X11 X11::Xtst)
if(ZELK_TESTS)
  target_compile_definitions(cardgame_zelk_desktop_tests PRIVATE ZELK_CLIENT_PROGRAM="$<TARGET_FILE:zelk>")
  add_dependencies(cardgame_zelk_desktop_tests zelk zelk-skin-folder zelk-webview zelk-advert-domain)
endif()
