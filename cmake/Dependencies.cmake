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

# TinyXML is installed for Linux only. The Windows builds compile Debian's sources of it, which
# they fetch once and share; so does the fuzzer's, which has to see inside it.
if(WIN32 OR KESTRUM_FUZZ)
    set(KESTRUM_TINYXML_SOURCE_DIR ${PROJECT_SOURCE_DIR}/build/tinyxml
        CACHE PATH "TinyXML's sources; fetched when the folder is missing")
    execute_process(
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-tinyxml ${KESTRUM_TINYXML_SOURCE_DIR}
        COMMAND_ERROR_IS_FATAL ANY)
    add_library(kestrum_tinyxml STATIC
        ${KESTRUM_TINYXML_SOURCE_DIR}/tinyxml.cpp
        ${KESTRUM_TINYXML_SOURCE_DIR}/tinyxmlerror.cpp
        ${KESTRUM_TINYXML_SOURCE_DIR}/tinyxmlparser.cpp
    )
    target_include_directories(kestrum_tinyxml SYSTEM PUBLIC ${KESTRUM_TINYXML_SOURCE_DIR})
    target_compile_options(kestrum_tinyxml PRIVATE -w)
else()
    find_library(KESTRUM_TINYXML_LIBRARY tinyxml REQUIRED)
    add_library(kestrum_tinyxml INTERFACE)
    target_link_libraries(kestrum_tinyxml INTERFACE ${KESTRUM_TINYXML_LIBRARY})
endif()
