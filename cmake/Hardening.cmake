# Hardened Linux programs: the flags Debian's build flags give every package (dpkg-buildflags with
# hardening=+all), so the Debian package passes lintian's hardening checks and its program has
# fortified string and I/O calls, stack canaries and stack-clash probes, CET marks, PIE and a
# read-only GOT resolved at load time. Sanitizer and fuzz builds leave them out: the sanitizers
# bring their own checks, and fortified wrappers would hide calls from them.
if(WIN32)
  return()
endif()
if(ZELK_SANITIZE OR ZELK_BUILD_FUZZ)
  set(zelk_harden_default OFF)
else()
  set(zelk_harden_default ON)
endif()
option(ZELK_HARDEN "Build the Linux programs with Debian's hardening flags" ${zelk_harden_default})
if(NOT ZELK_HARDEN)
  return()
endif()

# In the global flags, as Debian passes CFLAGS and LDFLAGS, so that they reach every target, also
# one that sets its own compile and link options (the web process extension).
foreach(lang C CXX)
  string(APPEND CMAKE_${lang}_FLAGS " -fstack-protector-strong -fstack-clash-protection -fcf-protection")
  # _FORTIFY_SOURCE works only with optimisation: glibc warns and does nothing at -O0.
  foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
    string(APPEND CMAKE_${lang}_FLAGS_${config} " -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2")
  endforeach()
endforeach()
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " -Wl,-z,relro,-z,now")
endforeach()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
