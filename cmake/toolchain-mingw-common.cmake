# Shared by both MinGW-w64 tool-chain files; the including file sets PEMRICK_TRIPLE and the processor.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${PEMRICK_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PEMRICK_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PEMRICK_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${PEMRICK_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Test programs run under Wine in the project's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
