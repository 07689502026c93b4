# cmake -P script: stages the install of BUILD_DIR, then builds and runs a consumer against it.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_file path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

set(stage ${WORK_DIR}/stage)
set(root ${stage}${PREFIX})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

run(${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --install ${BUILD_DIR})

foreach(f
    ${BINDIR}/tagscope
    ${INCLUDEDIR}/tagscope/platform/BinaryFile.h ${INCLUDEDIR}/tagscope/platform/Text.h
    ${INCLUDEDIR}/tagscope/readers/MPEGplus.h ${INCLUDEDIR}/tagscope/readers/CDAtrack.h
    ${LIBDIR}/libtagscope_readers.a ${LIBDIR}/libtagscope_platform.a
    ${LIBDIR}/cmake/tagscope/tagscopeConfig.cmake ${LIBDIR}/cmake/tagscope/tagscopeConfigVersion.cmake
    ${LIBDIR}/cmake/tagscope/tagscopeTargets.cmake ${LIBDIR}/pkgconfig/tagscope.pc)
  expect_file(${root}/${f})
endforeach()

# The installed inspector runs and knows its version.
run(${root}/${BINDIR}/tagscope --version)
if(NOT run_output STREQUAL "tagscope ${VERSION}\n")
  message(FATAL_ERROR "tagscope --version printed: ${run_output}")
endif()

# Each desktop entry starts an installed program and names an installed icon in every size.
if(GUI)
  foreach(viewer cdatrack_test mpegplus_test)
    set(entry ${root}/${DATADIR}/applications/${viewer}.desktop)
    expect_file(${entry})
    file(STRINGS ${entry} exec REGEX "^Exec=")
    file(STRINGS ${entry} icon REGEX "^Icon=")
    string(REGEX REPLACE "^Exec=([^ ]*).*" "\\1" exec "${exec}")
    string(REGEX REPLACE "^Icon=" "" icon "${icon}")
    expect_file(${root}/${BINDIR}/${exec})
    expect_file(${root}/${DATADIR}/icons/hicolor/16x16/apps/${icon}.png)
    expect_file(${root}/${DATADIR}/icons/hicolor/32x32/apps/${icon}.png)
    expect_file(${root}/${DATADIR}/icons/hicolor/scalable/apps/${icon}.svg)
  endforeach()
endif()

# The package's version rule: 0.x accepts its own minor version only.
foreach(pair "0.1;TRUE" "0.1.0;TRUE" "0.0;FALSE" "0.2;FALSE" "1.0;FALSE")
  list(GET pair 0 PACKAGE_FIND_VERSION)
  list(GET pair 1 expected)
  string(REPLACE "." ";" parts ${PACKAGE_FIND_VERSION})
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
  set(PACKAGE_VERSION_COMPATIBLE)
  include(${root}/${LIBDIR}/cmake/tagscope/tagscopeConfigVersion.cmake)
  if(NOT "${PACKAGE_VERSION_COMPATIBLE}" STREQUAL "${expected}")
    message(FATAL_ERROR "find_package(tagscope ${PACKAGE_FIND_VERSION}) compatible: '${PACKAGE_VERSION_COMPATIBLE}', expected ${expected}")
  endif()
endforeach()

# A library built with the sanitizers needs their run-time in whatever links it.
set(sanitize_flags "")
if(SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined)
endif()
string(REPLACE ";" " " sanitize_flags_text "${sanitize_flags}")

# A project of its own: find_package(tagscope) and the imported target tagscope::readers.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${root} -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON
    "-DCMAKE_CXX_FLAGS=${sanitize_flags_text}" "-DCMAKE_EXE_LINKER_FLAGS=${sanitize_flags_text}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer ${WORK_DIR}/cmake.mpc)
message(STATUS "consumer (CMake): ${run_output}")
run(${WORK_DIR}/consumer/example ${SAMPLES_DIR}/mpegplus/sv7-xtreme-tagged.mpc)
if(NOT run_output STREQUAL "stream version 7, profile Xtreme, 210 kbit, 0.235102 s, with APE tag\n")
  message(FATAL_ERROR "the README example printed: ${run_output}")
endif()

# A UTF-16 title (eyeD3's ID3v2.3) comes out as UTF-8.
run(${WORK_DIR}/consumer/example_text ${TEXT_FIXTURE})
if(NOT run_output STREQUAL "Сергей Прокофьев / “Déjà vu” – live… €5\n")
  message(FATAL_ERROR "the README example of the standard view printed: ${run_output}")
endif()

# The same program built with the flags of the pkg-config file alone.
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found")
endif()
# The system's own folders stay behind the staged one: the package requires zlib's.
execute_process(COMMAND ${PKG_CONFIG} --variable pc_path pkg-config
  OUTPUT_VARIABLE system_pc_path OUTPUT_STRIP_TRAILING_WHITESPACE)
set(pc_env "PKG_CONFIG_LIBDIR=${root}/${LIBDIR}/pkgconfig:${system_pc_path}" PKG_CONFIG_PATH= PKG_CONFIG_SYSROOT_DIR=${stage})
run(${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --modversion tagscope)
if(NOT run_output STREQUAL "${VERSION}\n")
  message(FATAL_ERROR "pkg-config --modversion tagscope printed: ${run_output}")
endif()
# The libraries are static: --static brings in what they need (zlib).
run(${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --static --cflags --libs tagscope)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CXX} -std=c++17 ${sanitize_flags} -o ${WORK_DIR}/consumer-pc ${CONSUMER_DIR}/main.cpp ${flags})
run(${WORK_DIR}/consumer-pc ${WORK_DIR}/pkg-config.mpc)
message(STATUS "consumer (pkg-config): ${run_output}")
