# What `cmake --install` puts in place: the readers' static libraries with their headers, a
# CMake package (find_package(tagscope) -> tagscope::readers) and a pkg-config file, the
# tagscope inspector, and the viewers with their desktop entries and icons.
include(CMakePackageConfigHelpers)

set(TAGSCOPE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tagscope)

# Installed names that cannot clash with other libraries in a shared lib folder.
set_target_properties(platform PROPERTIES OUTPUT_NAME tagscope_platform EXPORT_NAME platform)
set_target_properties(readers PROPERTIES OUTPUT_NAME tagscope_readers EXPORT_NAME readers)
# The headers need C++17 (string_view); consumers get at least that.
target_compile_features(readers INTERFACE cxx_std_17)
target_compile_features(platform INTERFACE cxx_std_17)

install(TARGETS platform readers EXPORT tagscopeTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT devel)
file(GLOB TAGSCOPE_PLATFORM_HEADERS ${PROJECT_SOURCE_DIR}/platform/*.h)
file(GLOB TAGSCOPE_READERS_HEADERS ${PROJECT_SOURCE_DIR}/readers/*.h)
install(FILES ${TAGSCOPE_PLATFORM_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tagscope/platform COMPONENT devel)
install(FILES ${TAGSCOPE_READERS_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tagscope/readers COMPONENT devel)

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

configure_file(${PROJECT_SOURCE_DIR}/cmake/tagscope.pc.in ${PROJECT_BINARY_DIR}/tagscope.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tagscope.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT devel)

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
