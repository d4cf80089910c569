# The libraries of others that the project calls. None of their sources is kept here.

# RapidJSON is headers only, so the build machine's copy serves every target system. It is reached
# through a folder of its own: its parent also holds the C library's headers, which a cross
# compiler must not see.
find_path(KESTRUM_RAPIDJSON_DIR rapidjson/writer.h
    PATHS /usr/local/include /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(rapidjson_root ${PROJECT_BINARY_DIR}/dependencies/rapidjson)
file(MAKE_DIRECTORY ${rapidjson_root})
file(CREATE_LINK ${KESTRUM_RAPIDJSON_DIR}/rapidjson ${rapidjson_root}/rapidjson SYMBOLIC)
add_library(kestrum_rapidjson INTERFACE)
target_include_directories(kestrum_rapidjson SYSTEM INTERFACE ${rapidjson_root})
