# find_package(Kestrum) gives:
#
#   Kestrum::Host       for a host to link: the headers and the platform layer
#   Kestrum::Component  for a component library to link: the same and the component model
#   Kestrum::Library    the library itself. It is loaded, not linked: $<TARGET_FILE:Kestrum::Library>
#                       is the file to put beside the host.

include(CMakeFindDependencyMacro)
find_dependency(Threads)

include(${CMAKE_CURRENT_LIST_DIR}/KestrumTargets.cmake)
