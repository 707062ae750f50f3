# CPack runs this after installing into its staging folder and before packing: it also drops the
# sections Debian's own strip step (dh_strip) drops, which CPack's strip keeps, so the packaged
# program carries no compiler version (.comment) or empty note (.note).
execute_process(
  COMMAND ${CPACK_ZUK_STRIP} --remove-section=.comment --remove-section=.note
          ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_ZUK_PROGRAM}
  COMMAND_ERROR_IS_FATAL ANY)
