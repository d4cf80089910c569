# What `cmake --install` lays down. The installed tree may be moved.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

# A folder of their own keeps "platform/" out of the system's include path.
set(include_dir ${CMAKE_INSTALL_INCLUDEDIR}/kestrum-${PROJECT_VERSION_MAJOR})
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrum)

set_target_properties(Kestrum PROPERTIES EXPORT_NAME Library)
set_target_properties(KestrumPlatform PROPERTIES EXPORT_NAME Platform)
set_target_properties(kestrum_component PROPERTIES EXPORT_NAME Component)
set_target_properties(kestrum_headers PROPERTIES EXPORT_NAME Host)
if(NOT WIN32)
    # The library finds the platform layer beside itself, and the layer's LoadLibraryW the library.
    set_target_properties(Kestrum KestrumPlatform PROPERTIES INSTALL_RPATH $ORIGIN)
endif()

install(TARGETS Kestrum KestrumPlatform kestrum_component kestrum_headers
    EXPORT KestrumTargets
    INCLUDES DESTINATION ${include_dir})

install(DIRECTORY include/kestrum DESTINATION ${include_dir})
install(FILES platform/kernel.h platform/libraryname.h DESTINATION ${include_dir}/platform)

# The system's kernel.h, and the headers of the layer that it lists.
string(TOLOWER platform/${CMAKE_SYSTEM_NAME} system_dir)
file(STRINGS ${system_dir}/kernel.h kernel_headers REGEX "^#include \"")
list(TRANSFORM kernel_headers REPLACE "^#include \"(.*)\".*" "\\1")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${system_dir}/kernel.h)
install(FILES ${system_dir}/kernel.h ${kernel_headers} DESTINATION ${include_dir}/${system_dir})

# The example host, which finds the platform layer, and through it the library, in the installed
# library folder.
file(RELATIVE_PATH bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
if(NOT WIN32)
    set_target_properties(kestrum-echo PROPERTIES INSTALL_RPATH $ORIGIN/${bin_to_lib})
endif()
install(TARGETS kestrum-echo)

# The pkg-config file finds the prefix from where it lies, so that the tree may be moved. Linux
# only: the Windows layer links a list of the system's libraries, which the CMake package carries
# and this file would have to repeat.
if(NOT WIN32)
    set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    file(RELATIVE_PATH pc_prefix_from_pcdir /${pc_dir} /)
    string(REGEX REPLACE "/$" "" pc_prefix_from_pcdir "${pc_prefix_from_pcdir}")
    configure_file(cmake/kestrum.pc.in kestrum.pc.in @ONLY)
    file(GENERATE OUTPUT kestrum.pc INPUT ${PROJECT_BINARY_DIR}/kestrum.pc.in)
    install(FILES ${PROJECT_BINARY_DIR}/kestrum.pc DESTINATION ${pc_dir})
endif()

write_basic_package_version_file(KestrumConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(EXPORT KestrumTargets NAMESPACE Kestrum:: DESTINATION ${package_dir})
install(FILES cmake/KestrumConfig.cmake ${PROJECT_BINARY_DIR}/KestrumConfigVersion.cmake
    DESTINATION ${package_dir})
