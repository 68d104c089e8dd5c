#!/usr/bin/env bash
# One entry for every job, from a fresh Debian machine:
#   ./build.sh run     install what the build needs, build, start the desktop with both programs
#   ./build.sh test    install, build, and run every test
#   ./build.sh bench   install, build, and run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libsdl2-dev libpng-dev libgif-dev xvfb x11-apps xdotool)

install_packages() {
  local missing=()
  for package in "${packages[@]}"; do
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

build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build
}

job="${1:-}"
case "$job" in
  run)
    install_packages
    build
    exec desktop/demo.sh build/bin
    ;;
  test)
    install_packages
    build
    ctest --test-dir build --output-on-failure -j "$(nproc)"
    ;;
  bench)
    install_packages
    build
    for bench in build/bin/*_bench; do "$bench"; done
    ;;
  *)
    echo "usage: ./build.sh run | test | bench" >&2
    exit 2
    ;;
esac
