# Sourced by the scripts that cross-build for Windows (test-windows.sh,
# bench-windows.sh): the build folder, the mingw-w64 toolchain, the compiler cache,
# and GoogleTest for Windows built once per build folder from Debian's own sources.
# Expects ROOT (the source tree) and BUILD (default build folder name) to be set.
JOBS="${JOBS:-2}"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
LAUNCHER=""
if command -v ccache >/dev/null 2>&1; then
    LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi
DEPS="$BUILD/deps"
if [ ! -f "$DEPS/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$BUILD/deps-build/googletest" -G Ninja $LAUNCHER \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$DEPS" -Dgtest_build_tests=OFF -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
    cmake --build "$BUILD/deps-build/googletest" -j "$JOBS" --target install
fi
