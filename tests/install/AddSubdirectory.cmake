# cmake -P script: the host project of host/ takes SOURCE_DIR in with add_subdirectory, with
# GoogleTest, Qt and Google Benchmark out of its reach, builds and runs what links
# tagscope::readers.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(sanitize_flags "")
if(SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined)
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/host -B ${WORK_DIR} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DTAGSCOPE_SOURCE_DIR=${SOURCE_DIR}
    -DTAGSCOPE_SANITIZE=${SANITIZE} "-DCMAKE_EXE_LINKER_FLAGS=${sanitize_flags}"
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
run(${CMAKE_COMMAND} --build ${WORK_DIR})
run(${WORK_DIR}/host ${WORK_DIR}/host.mpc)
message(STATUS "host: ${run_output}")

# Only the library was taken in: no tests, no programs of the tree, no install rules.
foreach(absent tagscope/tests tagscope/ui tagscope/cli)
  if(EXISTS ${WORK_DIR}/${absent})
    message(FATAL_ERROR "the host built ${absent}")
  endif()
endforeach()
if(EXISTS ${WORK_DIR}/tagscope/CTestTestfile.cmake OR EXISTS ${WORK_DIR}/tagscope/tagscope.pc)
  message(FATAL_ERROR "the host got the tree's tests or install rules")
endif()
