# CPack reads this before it makes each package (CPACK_PROJECT_CONFIG_FILE): the Debian package's
# settings that the source tarball must not take, its install prefix and its strip step.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX ${CPACK_ZUK_PREFIX})
  set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_ZUK_PRE_BUILD_SCRIPTS})
endif()
