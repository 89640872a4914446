#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 / Ubuntu machine, builds Morvantis Synth and runs
# every test through CTest:
#   build-sanitize/  clang with AddressSanitizer + UndefinedBehaviorSanitizer: unit tests and fuzzers
#   build-tsan/      clang with ThreadSanitizer: the processor and editor from several threads
#   build/           the Release product: every test, including the built VST3 and LV2 bundles,
#                    the Standalone app and the Debian package
# Non-zero if anything fails; the last lines are CTest's summary of the Release run.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-dependencies.sh

CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVANTIS_SANITIZERS=ON -DMORVANTIS_FUZZERS=ON -DMORVANTIS_PLUGIN_TESTS=OFF -DMORVANTIS_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize -j2 --target morvantis_tests morvantis_render_tests morvantis_gui_tests morvantis_installer_tests morvantis_thread_tests morvantis_fuzzers

CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVANTIS_THREAD_SANITIZER=ON -DMORVANTIS_PLUGIN_TESTS=OFF -DMORVANTIS_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan -j2 --target morvantis_thread_tests

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2
cmake --build build -j2 --target deb

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$(pwd)/tests/sanitizers/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure -j2)

# Races are reported by name and line, so the symbolizer must be there (it is installed above).
export TSAN_OPTIONS="suppressions=$(pwd)/tests/sanitizers/tsan.supp halt_on_error=1 second_deadlock_stack=1"
(cd build-tsan && ctest --output-on-failure -R '^Threads\.')

cd build
ctest --output-on-failure -j2
