# Run by cpack once the packages are made (CPACK_POST_BUILD_SCRIPTS): the
# -dbgsym packages among them are completed by fix-dbgsym.sh.
set(ddebs ${CPACK_PACKAGE_FILES})
list(FILTER ddebs INCLUDE REGEX "\\.ddeb$")
if(ddebs)
  execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/fix-dbgsym.sh ${ddebs} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "fix-dbgsym.sh failed on ${ddebs}")
  endif()
endif()
