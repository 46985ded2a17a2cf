# The wait dialog's busy band: a control with its own timer window.
target_sources(pexlib PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PexColorBand.cpp)
zelk_test(pexlib_band_tests LABEL pexlib KIND unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ColorBandTest.cpp
  LIBS pexlib platform_msg)
