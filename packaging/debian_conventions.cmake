# Debian's conventions for the files of the package, applied as debhelper
# would once CPack has installed them and before it packs them: manual pages
# compressed with gzip -9n, the licence as the package's copyright file.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})

# The installed pages (the staging tree, not the sources).
file(GLOB_RECURSE pages ${root}/${CPACK_KVNX_MAN_DIR}/*.[1-9])
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot compress ${page}")
  endif()
endforeach()

set(doc ${root}/${CPACK_KVNX_DOC_DIR})
file(RENAME ${doc}/LICENSE ${doc}/copyright)
