# The wait dialog's busy band: a control with its own timer window.
if(TARGET platform_msg)
  target_sources(pexlib PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PexColorBand.cpp)
  if(ZELK_TESTS)
    zelk_test(pexlib_band_tests LABEL pexlib KIND unit
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ColorBandTest.cpp
      LIBS pexlib platform_msg)
  endif()
endif()
