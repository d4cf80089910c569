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

write_basic_package_version_file(KestrumConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(EXPORT KestrumTargets NAMESPACE Kestrum:: DESTINATION ${package_dir})
install(FILES cmake/KestrumConfig.cmake ${PROJECT_BINARY_DIR}/KestrumConfigVersion.cmake
    DESTINATION ${package_dir})
