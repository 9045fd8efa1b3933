# Third-party code: zlib from Debian's MinGW package, minizip compiled from Debian's zlib sources
# (fetched by scripts/install-deps.sh into a cache outside the tree), GoogleTest from Debian's sources.

find_library(PEMRICK_ZLIB NAMES libz.a z REQUIRED)
find_path(PEMRICK_ZLIB_INCLUDE zlib.h REQUIRED)

set(PEMRICK_ZLIB_SRC "$ENV{HOME}/.cache/pemrick-deps/zlib" CACHE PATH "Unpacked Debian zlib source package")
set(minizip_dir ${PEMRICK_ZLIB_SRC}/contrib/minizip)
if(NOT EXISTS ${minizip_dir}/unzip.c)
  message(FATAL_ERROR "minizip sources not found in ${minizip_dir}; run scripts/install-deps.sh")
endif()
add_library(minizip STATIC ${minizip_dir}/unzip.c ${minizip_dir}/ioapi.c)
target_include_directories(minizip SYSTEM PUBLIC ${minizip_dir} ${PEMRICK_ZLIB_INCLUDE})
target_compile_definitions(minizip PRIVATE NOCRYPT NOUNCRYPT)
target_link_libraries(minizip PUBLIC ${PEMRICK_ZLIB})

set(PEMRICK_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${PEMRICK_GTEST_SRC} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
