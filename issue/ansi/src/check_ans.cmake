# Regenerates the issue's pictures from their drawings with mkans.py into OUT_DIR and compares
# them byte for byte with the committed ones in ANSI_DIR. CTest runs it as
#   cmake -DPYTHON3=... -DANSI_DIR=.../issue/ansi -DOUT_DIR=... -P check_ans.cmake
# Without python3 it says so and stops; CTest counts the test as skipped.
if(NOT PYTHON3)
  message(STATUS "python3 not found: the pictures are not regenerated")
  return()
endif()

file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})
execute_process(COMMAND ${PYTHON3} -B ${ANSI_DIR}/src/mkans.py --out ${OUT_DIR}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "mkans.py failed: ${result}")
endif()

file(GLOB committed RELATIVE ${ANSI_DIR} ${ANSI_DIR}/*.ans)
file(GLOB made RELATIVE ${OUT_DIR} ${OUT_DIR}/*.ans)
if(NOT committed STREQUAL made)
  message(FATAL_ERROR "the drawings make [${made}] but [${committed}] are committed")
endif()
foreach(name ${committed})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ANSI_DIR}/${name} ${OUT_DIR}/${name}
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(SEND_ERROR "${name} differs from what its drawing makes: run issue/ansi/src/mkans.py")
  endif()
endforeach()
