# What `cmake --install` puts under the prefix: the library with its soname links, the public
# headers, qorhost, a pkg-config file and a CMake package (find_package(qor) -> qor::qor).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The soname carries the major version of the host interface, not the product's version.
set(QOR_SOVERSION 1)
set_target_properties(qor PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${QOR_SOVERSION})
# Hosts built against the installed package find the headers under the prefix.
set_property(TARGET qor PROPERTY INTERFACE_INCLUDE_DIRECTORIES
             "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>" "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")

install(TARGETS qor EXPORT qorTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qor DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
install(TARGETS qorhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(qor_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qor)
install(EXPORT qorTargets NAMESPACE qor:: DESTINATION ${qor_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qorConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/qorConfig.cmake INSTALL_DESTINATION ${qor_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qorConfigVersion.cmake VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qorConfig.cmake ${PROJECT_BINARY_DIR}/qorConfigVersion.cmake
        DESTINATION ${qor_cmake_dir})

# The pkg-config file names the prefix relative to its own folder, so that
# `cmake --install --prefix` may move the whole tree.
set(qor_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QOR_PREFIX_FROM_PKGCONFIG "/${qor_pkgconfig_dir}" "/")
configure_file(${PROJECT_SOURCE_DIR}/cmake/qor.pc.in ${PROJECT_BINARY_DIR}/qor.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qor.pc DESTINATION ${qor_pkgconfig_dir})
