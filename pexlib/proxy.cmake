# The proxy socket, FTP upload and text shortening of the library, with their tests against real
# peers (SOCKS and HTTP proxies, an FTP server) started by the tests.
target_sources(pexlib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PexFtpUpload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PexShortenText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PexProxySocket.cpp)
target_link_libraries(pexlib PUBLIC platform_inet platform_msg)

zelk_test(pexlib_proxy_tests LABEL pexlib KIND integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ShortenTextTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/FtpUploadTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ProxyHandshakeTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ProxyPeersTest.cpp
  LIBS pexlib)
