# cmake -P script: installs BUILD_DIR with `cmake --install --prefix`, checks what was installed,
# moves the install elsewhere and builds consumers against the moved tree: a CMake project
# (find_package), the README's example, and a program compiled with pkg-config's flags alone.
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

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(installed ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${installed})

set(expected
  ${LIBDIR}/cmake/tagscope/tagscopeConfig.cmake ${LIBDIR}/cmake/tagscope/tagscopeConfigVersion.cmake
  ${LIBDIR}/cmake/tagscope/tagscopeTargets.cmake ${LIBDIR}/pkgconfig/tagscope.pc
  ${DOCDIR}/README.md ${DOCDIR}/CHANGELOG.md ${DOCDIR}/LICENSE ${DOCDIR}/tagscope.md)
if(SHARED)
  list(APPEND expected ${LIBDIR}/libtagscope_readers.so)
else()
  list(APPEND expected ${LIBDIR}/libtagscope_readers.a)
endif()
if(CLI)
  list(APPEND expected ${BINDIR}/tagscope)
endif()
foreach(f ${expected})
  expect_file(${installed}/${f})
endforeach()

# The public headers and nothing else, each one complete on its own in C++17.
file(GLOB_RECURSE headers RELATIVE ${installed}/${INCLUDEDIR} ${installed}/${INCLUDEDIR}/*)
string(REPLACE "," ";" HEADERS "${HEADERS}")
set(public)
foreach(name ${HEADERS})
  list(APPEND public tagscope/${name})
endforeach()
list(SORT headers)
list(SORT public)
if(NOT headers STREQUAL public)
  message(FATAL_ERROR "installed headers: ${headers}\nthe public headers: ${public}")
endif()
foreach(header ${public})
  file(WRITE ${WORK_DIR}/alone.cpp "#include <${header}>\n")
  run(${CXX} -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I${installed}/${INCLUDEDIR}
      ${WORK_DIR}/alone.cpp)
  # A function at namespace scope without TAGSCOPE_API links against the static library only
  # (an inline one that calls a hidden one too): each one marks itself. The consumer below
  # calls every function these headers declare.
  file(STRINGS ${installed}/${INCLUDEDIR}/${header} lines REGEX "^[A-Za-z_].*\\(")
  foreach(line ${lines})
    if(line MATCHES "^[A-Za-z_].*\\(" AND NOT line MATCHES "^(extern )?TAGSCOPE_API |^inline constexpr [^(]*= ")
      message(FATAL_ERROR "${header} declares what the shared library hides: ${line}")
    endif()
  endforeach()
endforeach()
# No stray libraries: the file layer lives inside the readers' library.
file(GLOB libraries RELATIVE ${installed}/${LIBDIR} ${installed}/${LIBDIR}/*tagscope_platform*)
if(libraries)
  message(FATAL_ERROR "installed: ${libraries}")
endif()

if(SHARED)
  if(NOT NM)
    message(FATAL_ERROR "nm not found (binutils)")
  endif()
  # The shared library shows the reader classes and their tables, and the open file with its
  # error; no other helper of the file layer or the tag texts (Trim, FileExists, BinaryFile ...)
  # is visible to whoever links it.
  run(${NM} -DC --defined-only ${installed}/${LIBDIR}/libtagscope_readers.so)
  string(REPLACE "\n" ";" symbols "${run_output}")
  set(public_names "T(MPEGplus|ID3v1|ID3v2|APEtag|CDAtrack)|tagscope::(Musepack|MPEGAudio|WavPack|TrueAudio|MonkeysAudio|MP4|MP4Text|FLAC|FLACBlockTypeName|FLACPictureBytes|VorbisCommentText|Ogg|ID3v1Text|ID3v2Text|APEText|Lyrics3v2Text|TagTexts|ResolveGenres|GenreName|PictureTypeName|ParseNumberPair)|tagscope::File(Error)?([^A-Za-z]|$)|GenreTable|FieldNameTable|ChannelModeTable|ProfileTable")
  set(seen_class FALSE)
  foreach(line ${symbols})
    string(REGEX REPLACE "^[0-9a-f]* [A-Za-z] " "" name "${line}")
    string(REGEX REPLACE "^(typeinfo name|typeinfo|vtable|VTT|guard variable) for |^__odr_asan[._]" ""
           name "${name}")
    if(name MATCHES "^(${public_names})")
      set(seen_class TRUE)
    # What the standard library's own templates instantiate stays visible, as it must, and so do
    # the sanitizers' hooks in a sanitizer build.
    elseif(NOT name MATCHES "(^| )(std|__gnu_cxx)::|^_(init|fini|edata|end|_bss_start)$|^__(asan|ubsan|sancov|lsan)")
      message(FATAL_ERROR "exported, not part of the interface: ${name}")
    endif()
  endforeach()
  if(NOT seen_class)
    message(FATAL_ERROR "the reader classes are not exported:\n${run_output}")
  endif()
endif()

if(CLI)
  run(${installed}/${BINDIR}/tagscope --version)
  if(NOT run_output STREQUAL "tagscope ${VERSION}\n")
    message(FATAL_ERROR "tagscope --version printed: ${run_output}")
  endif()
endif()

# Each desktop entry starts an installed program and names an installed icon in every size.
if(GUI)
  foreach(viewer cdatrack_test mpegplus_test)
    set(entry ${installed}/${DATADIR}/applications/${viewer}.desktop)
    expect_file(${entry})
    file(STRINGS ${entry} exec REGEX "^Exec=")
    file(STRINGS ${entry} icon REGEX "^Icon=")
    string(REGEX REPLACE "^Exec=([^ ]*).*" "\\1" exec "${exec}")
    string(REGEX REPLACE "^Icon=" "" icon "${icon}")
    expect_file(${installed}/${BINDIR}/${exec})
    expect_file(${installed}/${DATADIR}/icons/hicolor/16x16/apps/${icon}.png)
    expect_file(${installed}/${DATADIR}/icons/hicolor/32x32/apps/${icon}.png)
    expect_file(${installed}/${DATADIR}/icons/hicolor/scalable/apps/${icon}.svg)
  endforeach()
endif()

# The package's version rule: 0.x accepts its own minor version only.
string(REGEX MATCH "^[0-9]+\\.[0-9]+" own_minor "${VERSION}")
string(REGEX REPLACE "^([0-9]+)\\.([0-9]+).*" "\\2" minor "${VERSION}")
math(EXPR older "${minor} - 1")
math(EXPR newer "${minor} + 1")
foreach(pair "${own_minor};TRUE" "${VERSION};TRUE" "0.${older};FALSE" "0.${newer};FALSE" "1.0;FALSE")
  list(GET pair 0 PACKAGE_FIND_VERSION)
  list(GET pair 1 expected)
  string(REPLACE "." ";" parts ${PACKAGE_FIND_VERSION})
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
  set(PACKAGE_VERSION_COMPATIBLE)
  include(${installed}/${LIBDIR}/cmake/tagscope/tagscopeConfigVersion.cmake)
  if(NOT "${PACKAGE_VERSION_COMPATIBLE}" STREQUAL "${expected}")
    message(FATAL_ERROR "find_package(tagscope ${PACKAGE_FIND_VERSION}) compatible: '${PACKAGE_VERSION_COMPATIBLE}', expected ${expected}")
  endif()
endforeach()

# From here on the install lies elsewhere: nothing may still point at where it was made.
set(root ${WORK_DIR}/moved)
file(RENAME ${installed} ${root})
set(ld_env LD_LIBRARY_PATH=${root}/${LIBDIR})

# A library built with the sanitizers needs their run-time in whatever links it.
set(sanitize_flags "")
if(SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined)
endif()
string(REPLACE ";" " " sanitize_flags_text "${sanitize_flags}")

# The README's examples, as they stand in the README's Library section: the exact reader of a
# stream, then the standard view of a tag.
file(READ ${README} readme)
string(REGEX MATCH "\n## Library\n.*" library "${readme}")
# One block after the other (C++ holds ";", so no CMake list of blocks).
set(rest "${library}")
foreach(name example.cpp example_text.cpp)
  string(REGEX MATCH "```cpp\n([^`]*)```" block "${rest}")
  if(NOT block)
    message(FATAL_ERROR "the README's Library section lacks its C++ example for ${name}")
  endif()
  file(WRITE ${WORK_DIR}/${name} "${CMAKE_MATCH_1}")
  string(FIND "${rest}" "${block}" at)
  string(LENGTH "${block}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${rest}" ${at} -1 rest)
endforeach()

# A project of its own: find_package(tagscope) and the imported target tagscope::readers.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${root} -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON
    -DEXAMPLE_SOURCE=${WORK_DIR}/example.cpp -DEXAMPLE_TEXT_SOURCE=${WORK_DIR}/example_text.cpp
    -DTAGSCOPE_WANTED_VERSION=${own_minor}
    "-DCMAKE_CXX_FLAGS=${sanitize_flags_text}" "-DCMAKE_EXE_LINKER_FLAGS=${sanitize_flags_text}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${CMAKE_COMMAND} -E env ${ld_env} ${WORK_DIR}/consumer/consumer ${WORK_DIR}/cmake.mpc)
message(STATUS "consumer (CMake): ${run_output}")
run(${CMAKE_COMMAND} -E env ${ld_env} ${WORK_DIR}/consumer/example
    ${SAMPLES_DIR}/mpegplus/sv7-xtreme-tagged.mpc)
if(NOT run_output STREQUAL "stream version 7, profile Xtreme, 210 kbit, 0.235102 s, with APE tag\n")
  message(FATAL_ERROR "the README example printed: ${run_output}")
endif()

# A UTF-16 title (eyeD3's ID3v2.3) comes out as UTF-8.
run(${CMAKE_COMMAND} -E env ${ld_env} ${WORK_DIR}/consumer/example_text ${TEXT_FIXTURE})
if(NOT run_output STREQUAL "Сергей Прокофьев / “Déjà vu” – live… €5\n")
  message(FATAL_ERROR "the README example of the standard view printed: ${run_output}")
endif()

# The pkg-config file, found by pkg-config alone.
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found")
endif()
# The system's own folders stay behind the installed one: the package requires zlib's.
execute_process(COMMAND ${PKG_CONFIG} --variable pc_path pkg-config
  OUTPUT_VARIABLE system_pc_path OUTPUT_STRIP_TRAILING_WHITESPACE)
set(pc_env "PKG_CONFIG_LIBDIR=${root}/${LIBDIR}/pkgconfig:${system_pc_path}" PKG_CONFIG_PATH= PKG_CONFIG_SYSROOT_DIR=)
run(${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} --modversion tagscope)
if(NOT run_output STREQUAL "${VERSION}\n")
  message(FATAL_ERROR "pkg-config --modversion tagscope printed: ${run_output}")
endif()
# The same program built with plain --libs, as most build files ask, and with --static: a
# static library brings zlib in either way; a shared one links it itself and gives the program
# no -lz of its own unless --static asks for it.
foreach(mode plain static)
  set(mode_flag)
  if(mode STREQUAL "static")
    set(mode_flag --static)
  endif()
  run(${CMAKE_COMMAND} -E env ${pc_env} ${PKG_CONFIG} ${mode_flag} --cflags --libs tagscope)
  string(STRIP "${run_output}" flags)
  if(SHARED AND mode STREQUAL "plain" AND flags MATCHES "(^| )-lz( |$)")
    message(FATAL_ERROR "pkg-config --libs tagscope of the shared library gives zlib: ${flags}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${CXX} -std=c++17 ${sanitize_flags} -o ${WORK_DIR}/consumer-pc-${mode} ${CONSUMER_DIR}/main.cpp ${flags})
  run(${CMAKE_COMMAND} -E env ${ld_env} ${WORK_DIR}/consumer-pc-${mode} ${WORK_DIR}/pkg-config-${mode}.mpc)
  message(STATUS "consumer (pkg-config ${mode_flag} --libs): ${run_output}")
endforeach()
