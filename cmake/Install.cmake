# What `cmake --install` puts in place: the readers' library with its public headers, a CMake
# package (find_package(tagscope) -> tagscope::readers), a pkg-config file, the README and the
# CHANGELOG, the tagscope inspector, and the viewers with their desktop entries and icons.
include(CMakePackageConfigHelpers)

set(TAGSCOPE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tagscope)

# The readers' library (static or shared) and the headers of its file set, nothing internal.
install(TARGETS tagscope_readers EXPORT tagscopeTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT devel
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT devel
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT devel)

install(EXPORT tagscopeTargets NAMESPACE tagscope:: FILE tagscopeTargets.cmake
  DESTINATION ${TAGSCOPE_CMAKE_DIR} COMPONENT devel)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tagscopeConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tagscopeConfig.cmake
  INSTALL_DESTINATION ${TAGSCOPE_CMAKE_DIR})
# 0.x: a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tagscopeConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tagscopeConfig.cmake ${PROJECT_BINARY_DIR}/tagscopeConfigVersion.cmake
  DESTINATION ${TAGSCOPE_CMAKE_DIR} COMPONENT devel)

# The pkg-config file finds the prefix from its own place, so `cmake --install --prefix DIR`
# and a moved install tree both work; absolute install folders stay as they are.
function(tagscope_pc_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TAGSCOPE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH tagscope_pc_up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" tagscope_pc_up "${tagscope_pc_up}")
  set(TAGSCOPE_PC_PREFIX "\${pcfiledir}/${tagscope_pc_up}")
endif()
tagscope_pc_path(TAGSCOPE_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
tagscope_pc_path(TAGSCOPE_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
# A static library needs zlib in whatever links it, with plain --libs too (which leaves out
# Requires.private); a shared one links zlib itself.
get_target_property(tagscope_readers_type tagscope_readers TYPE)
if(tagscope_readers_type STREQUAL "STATIC_LIBRARY")
  set(TAGSCOPE_PC_ZLIB Requires)
else()
  set(TAGSCOPE_PC_ZLIB Requires.private)
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tagscope.pc.in ${PROJECT_BINARY_DIR}/tagscope.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tagscope.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT devel)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT devel)

if(TARGET tagscope)
  install(TARGETS tagscope RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/tagscope.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/tagscope.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/tagscope COMPONENT cli)
endif()

foreach(viewer cdatrack_test mpegplus_test)
  if(TAGSCOPE_GUI AND TARGET ${viewer})
    install(TARGETS ${viewer} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT viewers)
    install(FILES ${PROJECT_SOURCE_DIR}/desktop/${viewer}.desktop
      DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT viewers)
    foreach(size 16 32)
      if(EXISTS ${PROJECT_SOURCE_DIR}/icons/${viewer}-${size}.png)
        install(FILES ${PROJECT_SOURCE_DIR}/icons/${viewer}-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${viewer}.png COMPONENT viewers)
      endif()
    endforeach()
    if(EXISTS ${PROJECT_SOURCE_DIR}/icons/${viewer}.svg)
      install(FILES ${PROJECT_SOURCE_DIR}/icons/${viewer}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT viewers)
    endif()
  endif()
endforeach()

# The licence and the inspector's reference, with the documentation.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/docs/tagscope.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)
