#!/usr/bin/env bash
# One entry for every job, from a fresh Debian machine:
#   ./build.sh run     install what the build needs, build the desktop and both programs only, say
#                      how to use them and start the desktop with both
#   ./build.sh test    install, check the format, build with warnings as errors, run every test,
#                      then run them all again under the address and undefined-behaviour sanitizers
#   ./build.sh bench   install, build, and run the benchmarks
#   ./build.sh package install, build, make the Debian packages in build/ (cpack -G DEB) and
#                      check them with lintian, which fails on any error or warning
#   ./build.sh fuzz    install clang, build the fuzz targets with libFuzzer and the sanitizers in
#                      build-fuzz/, and run each FUZZ_RUNS times (10 million unless set) on up to
#                      six processes, its corpus kept in out/fuzz/
set -euo pipefail
caller="$PWD"  # where the user typed the command: the demo names its commands from there
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libsdl2-dev libx11-dev libxext-dev libxrandr-dev libpng-dev libgif-dev xvfb x11-apps
          xdotool twm openbox picom xcompmgr pcmanfm x11-xserver-utils xfonts-base clang-format
          desktop-file-utils dpkg-dev file libwayland-dev nlohmann-json3-dev sway foot grim
          xwayland libxfixes-dev libxcomposite-dev libxdamage-dev hsetroot caja dbus-daemon
          libglib2.0-bin marco)

# What ./build.sh fuzz needs besides: clang++ and its libFuzzer.
fuzz_packages=(clang libclang-rt-dev)

# What ./build.sh package needs besides: Debian's package checker.
package_packages=(lintian)

# install_packages [PACKAGE...]: the packages given, or the build's own list.
install_packages() {
  local missing=() wanted=("${packages[@]}")
  [ $# -eq 0 ] || wanted=("$@")
  for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
      || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# configure FOLDER [CMAKE OPTIONS...]: configure a build in FOLDER.
configure() {
  local folder="$1"
  shift
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# build FOLDER [CMAKE OPTIONS...]: configure and build everything in FOLDER.
build() {
  configure "$@"
  cmake --build "$1"
}

# Each test that ctest's last run in FOLDER skipped, with the reason it gave: ctest itself shows
# only that it was skipped.
print_skipped() {
  local log="$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3 }
       /: Skipped$/ { getline reason; print "skipped: " name ": " reason }' "$log"
}

# The whole suite again, built in build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug: its asserts on, and it compiles fastest), stopping at the first fault; the end-to-end
# tests' desktop and programs are the sanitized ones too.
test_sanitized() {
  build build-asan -DCMAKE_BUILD_TYPE=Debug -DVF_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/leak_suppressions.txt:print_suppressions=0" \
    ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
  print_skipped build-asan
}

# Every fuzz target of build-fuzz/ run FUZZ_RUNS times in all, split over up to six processes.
run_fuzz_targets() {
  local runs="${FUZZ_RUNS:-10000000}" jobs target name started
  jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
  for target in build-fuzz/bin/*_fuzz; do
    name=$(basename "$target")
    mkdir -p "out/fuzz/$name/corpus"
    started=$(date +%s)
    (cd "out/fuzz/$name" && "$OLDPWD/$target" -runs=$(( (runs + jobs - 1) / jobs )) -max_len=2048 \
       -jobs="$jobs" -workers="$jobs" corpus >/dev/null 2>&1) \
      || { echo "$name: a fault; see out/fuzz/$name/fuzz-*.log" >&2; return 1; }
    echo "$name: $runs runs without a fault in $(( $(date +%s) - started )) s"
  done
}

# Every C++ file must be as the committed .clang-format lays it out.
check_format() {
  local files report listed
  mapfile -d '' files < <(find * \( -path 'build*' -o -path out \) -prune -o \
                            \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
  [ ${#files[@]} -gt 0 ] || { echo "no C++ files found to check" >&2; return 1; }
  report=$(clang-format --dry-run -Werror "${files[@]}" 2>&1) && return
  listed=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/  \1/p' \
             <<<"$report" | sort -u)
  echo "not formatted as .clang-format says (run clang-format -i on them):" >&2
  echo "${listed:-$report}" >&2
  return 1
}

job="${1:-}"
case "$job" in
  run)
    install_packages
    # Only what the demo runs: the desktop, both programs, their icons and the startup drawer.
    configure build
    cmake --build build --target startup_drawer
    repo="$PWD"
    cd "$caller"
    exec "$repo/desktop/demo.sh" "$repo/build/bin"
    ;;
  test)
    install_packages
    check_format
    build build -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    ctest --test-dir build --output-on-failure -j "$(nproc)"
    print_skipped build
    test_sanitized
    ;;
  bench)
    install_packages
    build build
    for bench in build/bin/*_bench; do "$bench"; done
    ;;
  package)
    install_packages
    install_packages "${package_packages[@]}"
    build build
    (cd build && cpack -G DEB)
    lintian --fail-on error,warning build/velmora-frissel_*.deb build/velmora-frissel-dbgsym_*.ddeb
    ;;
  fuzz)
    install_packages
    install_packages "${fuzz_packages[@]}"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVF_SANITIZE=ON -DVF_FUZZ=ON >/dev/null
    cmake --build build-fuzz --target fuzz_targets
    run_fuzz_targets
    ;;
  *)
    echo "usage: ./build.sh run | test | bench | package | fuzz" >&2
    exit 2
    ;;
esac
