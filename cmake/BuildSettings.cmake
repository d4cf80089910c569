# How every target of the project is compiled and where its product goes.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

add_compile_options(-Wall -Wextra -Wshadow -Wundef -Werror)

if(WIN32)
    # A host must not need the compiler's runtime libraries beside ours.
    add_link_options(-static)
else()
    add_link_options(LINKER:--as-needed)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # A library with a unique symbol can never be unloaded.
        add_compile_options(-fno-gnu-unique)
    endif()
endif()

if(KESTRUM_SANITIZE)
    add_compile_options(
        -fsanitize=${KESTRUM_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=${KESTRUM_SANITIZE})
endif()

if(KESTRUM_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
