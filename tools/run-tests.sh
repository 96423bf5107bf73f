#!/usr/bin/env bash
# The test command: on a Debian 12 machine as root it installs what the build
# needs, then configures, builds and tests every target:
#   native      Linux x86-64 shared library and the header's HTML reference
#   sanitize    the same under ASan + UBSan, stopping at the first report
#   mutation    a seeded sample of the library's single-fault mutants through
#               d5813-conform, its survivors again from the sanitize tree
#   windows     the 32-bit DLL, its tests run under wine against the real DLL,
#               and its release package; its captures then replay natively;
#               the same preset's DLL and package again with Ninja
#   windows-x64 the same for the 64-bit DLL under 64-bit wine
#   user        plain Release builds as a user makes them, GCC and clang
#   tsan        the thread check under ThreadSanitizer
#   fuzz        the call-sequence fuzzer for about a minute on its seed corpus,
#               and half a minute each the capture reader's fuzzer on the
#               committed captures and the call fuzzer through the capture
#               library
#   native-i686, sanitize-i686, fuzz-i686
#               the same three on the DLL's word size: GCC -m32, the whole suite
#               under ASan + UBSan built clang -m32, a minute of -m32 fuzzing
#   bench       the benchmark's check, natively and on the DLL under wine
# Set D5813_SKIP_INSTALL=1 to skip the package installation.
set -euo pipefail
cd "$(dirname "$0")/.."
# What the run makes in /tmp (the wine prefix, the CTest summary, the tree without
# tests/) goes when it ends, however it ends.
. tools/scratch.sh

packages=(
  build-essential cmake make ninja-build git python3 pkg-config
  clang libclang-rt-14-dev clang-format
  googletest libgtest-dev
  nlohmann-json3-dev
  gcc-mingw-w64-i686 g++-mingw-w64-i686 binutils-mingw-w64-i686
  gcc-mingw-w64-x86-64 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine wine32:i386 wine64
  lld-14 llvm-14
  gcc-multilib g++-multilib
  doxygen python3-jsonschema python3-pytest python3-hypothesis
  fpc mono-mcs mono-runtime
)

install_packages() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "run-tests: not root, skipping package installation" >&2
    return
  fi
  export DEBIAN_FRONTEND=noninteractive
  dpkg --add-architecture i386
  apt-get update -q
  apt-get install -y -q "${packages[@]}"
}

[ "${D5813_SKIP_INSTALL:-0}" = 1 ] || install_packages

jobs=$(nproc)
export CTEST_PARALLEL_LEVEL=$jobs
# A throw-away wine prefix, created once before the tests start (unless the caller set
# WINEPREFIX, which stays as it is).
scratch_wineprefix
export WINEDEBUG=-all

# Each step with the seconds the command has run so far, to see where its time goes.
step() { printf '\n=== %s (at %d s)\n' "$*" "$SECONDS"; }

# Every CTest summary is added up into the closing line. CTest counts a
# skipped test among those that passed; here it is counted apart.
passed=0
failed=0
skipped=0
scratch_file summary data5813-ctest
count() {
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$summary" | tail -n 1 || true)
  if [ -n "$line" ]; then
    local bad total skip
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    skip=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$summary" || true)
    passed=$((passed + total - bad - skip))
    failed=$((failed + bad))
    skipped=$((skipped + skip))
  fi
}
run_ctest() {
  ctest "$@" 2>&1 | tee "$summary"
  local rc=${PIPESTATUS[0]}
  count
  return "$rc"
}

run_preset() {
  local preset=$1
  step "$preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  step "$preset: test"
  case $preset in
    windows*) wine_ctest --preset "$preset" -j "$jobs" ;;
    *) run_ctest --preset "$preset" -j "$jobs" ;;
  esac
}

step "clang-format"
git ls-files '*.h' '*.c' '*.cpp' | xargs clang-format --dry-run --Werror

step "independent vectors and the bindings are current"
python3 tools/regenerate.py --check

# Each build's tests replay the captures that the builds before it made (the
# wine ones on Linux, the native one under wine): none has run yet.
export D5813_FOREIGN_CAPTURES=skip
run_preset native
# The Pascal and C# hosts are built only where fpc and mono are found; here they
# must have run.
native_tests=$(ctest --preset native -N)
for test in d5813_bindings_pascal d5813_bindings_csharp; do
  grep -q "$test" <<<"$native_tests" || {
    echo "run-tests: $test was not configured (fpc, mono-mcs, mono-runtime?)" >&2
    exit 1
  }
done

step "docs: the HTML reference of the header"
cmake --build --preset native --target docs

run_preset sanitize

# Single-fault mutants of src/ through d5813-conform: a fixed, seeded sample
# (the whole set is the native build's `mutate` target) of the native build,
# the 32-bit Linux build and the DLL's own files under wine, the survivors of
# the Linux runs built again from the sanitize tree of their word size. A
# survivor that tests/mutants/equivalent.txt does not list for its target
# fails the step.
step "native: mutation testing, seeded sample"
cmake --build --preset native --target mutate_sample

step "wine prefix"
wineboot --init >/dev/null 2>&1 || true
wineserver -w || true
# A wine process that finds no wineserver starts one, and with it the prefix's
# system processes (services.exe, winedevice.exe, ...), which inherit its
# output: a test that reads a program's output under wine then waits for the
# server to end, two seconds or more after every run. Each suite under wine
# runs with a server started apart, its system processes started with no
# test's output, so that every run is a client of it; the server ends with
# the suite. (A plain ctest run under wine is only slower.)
wine_ctest() {
  local rc=0
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w || true
  (setsid wineserver -p </dev/null >/dev/null 2>&1 &)
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  run_ctest "$@" || rc=$?
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w || true
  return "$rc"
}
# From here on the native build's capture is there, and after the windows
# build the wine ones: a missing one fails.
export D5813_FOREIGN_CAPTURES=required
run_preset windows
step "windows: its captures replayed against the native library"
run_ctest --preset native -R '^d5813_capture_replay_foreign$'
# The Visual Studio hosts are built only where lld-link and llvm-dlltool are
# found; here they must have run.
windows_tests=$(ctest --preset windows -N)
grep -q d5813_msvc_consumer_host <<<"$windows_tests" || {
  echo "run-tests: the MSVC-model host tests were not configured (lld-link, llvm-dlltool?)" >&2
  exit 1
}
step "windows: release package"
cmake --build --preset windows --target package
# The same preset under Ninja, which links from the top of the build tree
# where Makefiles link from each directory: the DLL, its PDB, debug file and
# import libraries are the Makefile build's bytes (the release zips of both
# generators are compared by d5813_reproducible_build).
step "windows: the DLL and its package with Ninja"
rm -rf build/windows-ninja
cmake --preset windows -B build/windows-ninja -G Ninja -DD5813_BUILD_TESTS=OFF \
  -DD5813_BUILD_APPS=OFF >/dev/null
cmake --build build/windows-ninja -j "$jobs" --target package
for file in bin/DATA5813.dll bin/DATA5813.pdb bin/DATA5813.dll.debug src/DATA5813.lib \
  src/libDATA5813.dll.a; do
  cmp "build/windows/$file" "build/windows-ninja/$file"
done

run_preset windows-x64
windows_x64_tests=$(ctest --preset windows-x64 -N)
grep -q d5813_msvc_consumer_host <<<"$windows_x64_tests" || {
  echo "run-tests: the x64 MSVC-model host tests were not configured (lld-link, llvm-dlltool?)" >&2
  exit 1
}
# The x64 host's __try/__except and stack walk through the DLL, and the x64
# capture proofs, must have run under wine64.
for test in d5813_package_msvc_seh_host d5813_capture_proof_session d5813_release_unwind; do
  grep -q "$test" <<<"$windows_x64_tests" || {
    echo "run-tests: $test was not configured for windows-x64" >&2
    exit 1
  }
done
step "windows-x64: release package"
cmake --build --preset windows-x64 --target package
step "windows: a 32-bit host's capture followed live by the 64-bit runner under wine64"
D5813_FOLLOW_ACROSS=required wine_ctest --preset windows -R '^d5813_capture_follow_across_wine64$'

run_preset tsan
run_preset fuzz

# The shipped word size on Linux, where size_t is 32 bits as in the DLL.
run_preset native-i686
run_preset sanitize-i686
run_preset fuzz-i686

# The benchmark's short check, on the native build and on the DLL under wine:
# every reference against the library, and the speed with a wide margin.
for preset in bench bench-windows; do
  step "$preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  step "$preset: check"
  case $preset in
    *windows*) wine_ctest --preset "$preset" ;;
    *) run_ctest --preset "$preset" ;;
  esac
done

# A user's plain Release build, without the presets (so warnings stay
# warnings), with GCC and with clang.
for compiler in gcc:g++ clang:clang++; do
  step "user Release build with ${compiler%%:*}"
  rm -rf "build/user-${compiler%%:*}"
  CC=${compiler%%:*} CXX=${compiler##*:} cmake -S . -B "build/user-${compiler%%:*}" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "build/user-${compiler%%:*}" -j "$jobs" >/dev/null
done

# The shipped programs build from a tree without tests/: nothing installed
# links test code.
step "a source tree without tests/ builds d5813 and d5813-conform"
scratch_dir notests data5813-notests
git ls-files -z | grep -zv '^tests/' | xargs -0 tar -cf - | tar -xf - -C "$notests"
cmake -S "$notests" -B "$notests/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$notests/build" -j "$jobs" --target d5813 d5813-conform >/dev/null
test -x "$notests/build/bin/d5813" && test -x "$notests/build/bin/d5813-conform"
rm -rf "$notests"

step "all targets passed"
echo "tests: $passed passed, $failed failed, $skipped skipped"
