# Warnings and sanitizers shared by every target of the project.
add_library(zelk_options INTERFACE)
# C and C++ only: windres, the resource compiler, takes no such flags.
target_compile_options(zelk_options INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra>)
if(WIN32)
  target_compile_definitions(zelk_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  # A self-contained .exe: no libgcc, libstdc++ or winpthread DLLs beside it.
  target_link_options(zelk_options INTERFACE -static -static-libgcc -static-libstdc++)
  set(ZELK_RELEASE_LINK_OPTIONS -Wl,--gc-sections $<$<CONFIG:Release,MinSizeRel>:-s>)
endif()
# Small programs: every function and object in a section of its own, so that a program linked
# with --gc-sections (ZELK_RELEASE_LINK_OPTIONS, the Linux first part) drops what nothing reaches.
target_compile_options(zelk_options INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections -fdata-sections>)

set(ZELK_SANITIZE "" CACHE STRING "Sanitizers for the Linux tests: address,undefined or thread")
if(ZELK_SANITIZE)
  add_compile_options(-fsanitize=${ZELK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ZELK_SANITIZE})
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Hardening.cmake)

if(WIN32)
  # Reproducible Windows programs: the same commit built in any folder gives the same bytes.
  # Source and build paths are written relative to the source folder, the linker writes no time
  # stamp into the PE header, and archives carry no dates, owners or modes.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=;-ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/>")
  add_link_options(-Wl,--no-insert-timestamp)
  # ASLR with 64-bit entropy and no executable data (DEP) in every program and DLL: the tool
  # chain's defaults, written down so that no other linker or changed default drops them.
  add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
  foreach(lang C CXX ASM)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
  endforeach()
endif()
