#!/usr/bin/env bash
# Installs what is missing, builds Debug with AddressSanitizer and UndefinedBehaviorSanitizer,
# builds the fuzz programs with clang (without running them, so that they cannot stop building
# unnoticed), and runs every test through ctest, the real-RDP tests (label rdp) alone afterwards.
# Exit 0 only when the fuzz programs build and all pass.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
./cmake/install-deps.sh
build=build/debug-asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTROVANEL_SANITIZE=ON
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$here/tests/lsan.supp:print_suppressions=0
tests/fuzz/build.sh
status=0
# A test that hangs (a window waiting for input it never gets) ends after 15 minutes, not 25.
ctest --test-dir "$build" --output-on-failure --timeout 900 -j"$(nproc)" -LE rdp "$@" || status=$?
# The print road over real RDP, one run at a time after the others (xrdp's session manager listens on
# its machine-wide port). The packages the first pass made serve the road from the client package: their
# test (a fixture of that road) is not made again.
ctest --test-dir "$build" --output-on-failure --timeout 900 -L rdp -FS trovanel_packages "$@" || status=$?
exit $status
