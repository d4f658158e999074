# Run by cpack before it makes a package: the newest changelog entry must be the version packaged,
# or the package would describe another release than the one it holds.
file(STRINGS "${CPACK_ZELK_CHANGELOG}" zelk_changelog_head LIMIT_COUNT 1)
string(REGEX MATCH "^${CPACK_PACKAGE_NAME} \\(([^)]*)\\) " zelk_changelog_entry "${zelk_changelog_head}")
if(NOT CMAKE_MATCH_1 STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "The newest entry of ${CPACK_ZELK_CHANGELOG} is for version \"${CMAKE_MATCH_1}\", "
    "the package is ${CPACK_PACKAGE_VERSION}: add an entry for it at the top")
endif()
