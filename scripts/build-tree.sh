# Sourced by the scripts that build: configures the CMake tree build/<arch> (Ninja, the MinGW-w64 tool chain of
# that architecture, build type config) from the project root, the current folder.
pemrick_build_tree() {
  local arch="$1" config="$2" toolchain
  case $arch in
    x64) toolchain=cmake/toolchain-x86_64-w64-mingw32.cmake ;;
    x86) toolchain=cmake/toolchain-i686-w64-mingw32.cmake ;;
    *) echo "unknown architecture $arch" >&2; return 2 ;;
  esac
  cmake -S . -B "build/$arch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE="$config" >/dev/null
}
