# cmake -P script: builds the library of SOURCE_DIR on its own as a shared library
# (-DBUILD_SHARED_LIBS=ON), then installs and consumes it as InstallConsumer.cmake does. Its
# libraries go to a deeper folder (LIBDIR, as Debian's lib/<multiarch>), which the pkg-config
# file must find its way back from.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}\n${err}")
  endif()
endfunction()

set(BUILD_DIR ${BUILD_ROOT}/build)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DBUILD_SHARED_LIBS=ON
    -DTAGSCOPE_SANITIZE=${SANITIZE} -DTAGSCOPE_GUI=OFF -DTAGSCOPE_TESTS=OFF
    -DTAGSCOPE_BENCH=OFF -DTAGSCOPE_CLI=OFF -DCMAKE_INSTALL_LIBDIR=${LIBDIR})
run(${CMAKE_COMMAND} --build ${BUILD_DIR})
set(SHARED ON)
set(GUI OFF)
set(CLI OFF)
set(WORK_DIR ${BUILD_ROOT}/work)
include(${CMAKE_CURRENT_LIST_DIR}/InstallConsumer.cmake)
