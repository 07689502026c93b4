# CompareSamples.cmake over a copy of SAMPLES that holds one file make_samples does not write.
set(copy ${WORK}/committed)
file(REMOVE_RECURSE ${WORK})
file(COPY ${SAMPLES}/ DESTINATION ${copy})
file(WRITE ${copy}/mpegplus/left-over.mpc "MP+")
set(SAMPLES ${copy})
set(WORK ${WORK}/made)
include(${CMAKE_CURRENT_LIST_DIR}/CompareSamples.cmake)
