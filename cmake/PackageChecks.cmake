# Run by cpack before it makes a package: the newest changelog entry must be the version packaged,
# or the package would describe another release than the one it holds.
file(STRINGS "${CPACK_ZELK_CHANGELOG}" zelk_changelog_head LIMIT_COUNT 1)
string(REPLACE "." "\\." zelk_version_pattern "${CPACK_PACKAGE_VERSION}")
if(NOT zelk_changelog_head MATCHES "^${CPACK_PACKAGE_NAME} \\(${zelk_version_pattern}\\) ")
  message(FATAL_ERROR "${CPACK_ZELK_CHANGELOG} begins with \"${zelk_changelog_head}\": "
    "add an entry for ${CPACK_PACKAGE_VERSION} at its top")
endif()
