# Locates the installed dependencies (see scripts/install-deps.sh); nothing is vendored.
find_package(Threads REQUIRED)

if(WIN32)
  # GoogleTest for the Windows tests, built from the sources Debian's googletest package ships.
  if(ZELK_BUILD_TESTS AND EXISTS /usr/src/googletest/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)  # defines GTest:: aliases
  endif()
  add_library(zelk_sodium STATIC IMPORTED GLOBAL)
  set_target_properties(zelk_sodium PROPERTIES
    IMPORTED_LOCATION "${ZELK_SODIUM_MINGW_DIR}/lib/libsodium.a"
    INTERFACE_INCLUDE_DIRECTORIES "${ZELK_SODIUM_MINGW_DIR}/include"
    INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
  set(ZELK_WEBVIEW2_INCLUDE "${ZELK_WEBVIEW2_DIR}/build/native/include")
  set(ZELK_WEBVIEW2_LOADER_DLL "${ZELK_WEBVIEW2_DIR}/build/native/x64/WebView2Loader.dll")
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  add_library(zelk_sodium INTERFACE)
  target_link_libraries(zelk_sodium INTERFACE PkgConfig::SODIUM)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  pkg_check_modules(XI REQUIRED IMPORTED_TARGET xi)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  if(ZELK_BUILD_TESTS)
    find_package(GTest REQUIRED)
  endif()
  if(ZELK_BUILD_BENCH)
    find_package(benchmark REQUIRED)
  endif()
endif()
