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
  add_library(zelk_lzma STATIC IMPORTED GLOBAL)
  set_target_properties(zelk_lzma PROPERTIES
    IMPORTED_LOCATION "${ZELK_LZMA_MINGW_DIR}/lib/liblzma.a"
    INTERFACE_INCLUDE_DIRECTORIES "${ZELK_LZMA_MINGW_DIR}/include"
    INTERFACE_COMPILE_DEFINITIONS LZMA_API_STATIC)
  set(ZELK_WEBVIEW2_INCLUDE "${ZELK_WEBVIEW2_DIR}/build/native/include")
  set(ZELK_WEBVIEW2_LOADER_DLL "${ZELK_WEBVIEW2_DIR}/build/native/x64/WebView2Loader.dll")
  # The SDK header for every target that speaks WebView2: included as a system header (it is not
  # warning-free), with the one-line shim for the header name it spells differently from mingw.
  # There is no WRL under mingw; pass the IID_... constants explicitly instead of IID_PPV_ARGS.
  add_library(zelk_webview2_sdk INTERFACE)
  target_include_directories(zelk_webview2_sdk SYSTEM INTERFACE
    "${ZELK_WEBVIEW2_INCLUDE}" "${CMAKE_CURRENT_LIST_DIR}/webview2-compat")
  target_link_libraries(zelk_webview2_sdk INTERFACE ole32 uuid)
  # System DLLs that only the running instance calls, delay-loaded (on the first call), so that a
  # second start, which ends before any such call, loads none of them nor what they load in turn:
  # zelk_delayed_<dll> stands for <dll>'s import library. dlltool makes each from the functions
  # that cmake/delay-imports/<dll>.def lists, with names of its own (same bytes from any folder),
  # into the build folder's delay-imports/. It is named by a path relative to the build folder: ld
  # orders a program's import tables by the names of the import libraries, and an absolute path
  # would sort before or after the system's (/usr/...) by where the tree lies, and so change the
  # program's bytes. (WebView2Loader.dll is loaded by the program itself from its own folder:
  # platform/windows/web_view_environment.cpp.)
  find_program(ZELK_DLLTOOL NAMES x86_64-w64-mingw32-dlltool REQUIRED)
  foreach(dll ole32 urlmon iphlpapi)
    set(zelk_def ${CMAKE_CURRENT_LIST_DIR}/delay-imports/${dll}.def)
    set(zelk_delay_lib ${CMAKE_BINARY_DIR}/delay-imports/libzelk_${dll}_delay.a)
    add_custom_command(OUTPUT ${zelk_delay_lib}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/delay-imports
      COMMAND ${ZELK_DLLTOOL} --input-def ${zelk_def} --dllname ${dll}.dll --output-delaylib ${zelk_delay_lib}
        --temp-prefix zelk_${dll}_delay --deterministic-libraries
      DEPENDS ${zelk_def} VERBATIM)
    add_custom_target(zelk_${dll}_delay_library DEPENDS ${zelk_delay_lib})
    add_library(zelk_delayed_${dll} INTERFACE)
    add_dependencies(zelk_delayed_${dll} zelk_${dll}_delay_library)
    target_link_options(zelk_delayed_${dll} INTERFACE -Ldelay-imports)
    # mingw's delay-load helper, __delayLoadHelper2, after the library that calls it.
    target_link_libraries(zelk_delayed_${dll} INTERFACE -l:libzelk_${dll}_delay.a delayimp)
    # A library named with -l: is no file dependency of the programs that link it: without this a
    # changed .def would not relink them.
    set_property(TARGET zelk_delayed_${dll} APPEND PROPERTY INTERFACE_LINK_DEPENDS ${zelk_delay_lib})
  endforeach()
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  add_library(zelk_sodium INTERFACE)
  target_link_libraries(zelk_sodium INTERFACE PkgConfig::SODIUM)
  pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
  add_library(zelk_lzma INTERFACE)
  target_link_libraries(zelk_lzma INTERFACE PkgConfig::LZMA)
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
