#!/usr/bin/env bash
# Builds the engine tests with ThreadSanitizer (GCC: its shared runtime lets libHXKernel link with --no-undefined) in build-tsan/ and runs them,
# then the PDF checker's tests (the checker program built the same way; Qt's own races are suppressed alike).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
targets=(player_tests)
[ -f build-tsan/build.ninja ] && grep -q '^build player_integration_tests:' build-tsan/build.ninja \
  && targets+=(player_integration_tests)
cmake --build build-tsan -j 4 --target "${targets[@]}" pdf_tests kivpdfcheck fake_pdfcheck
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 suppressions=$ROOT/tests/player/tsan.supp"
status=0
for t in "${targets[@]}"; do build-tsan/bin/"$t" || status=1; done
build-tsan/bin/pdf_tests --gtest_filter='PdfCheckerTest.*' || status=1
exit $status
