# What the root benchmarks that run on a fresh Xvfb share; sourced by cpu_share.sh and
# xsnow_share.sh.

xsnow=/usr/games/xsnow
# xsnow with its snow alone: no menu, Santa, trees, birds, moon, stars, meteors or aurora.
xsnow_snow_only=(-noconfig -nomenu -nosanta -notrees -showbirds 0 -moon 0 -aurora 0 -stars 0 -nometeors)
hz=$(getconf CLK_TCK)

# Installs xsnow with apt-get when it is missing: it is used for the comparison only and is not
# one of the build's packages.
install_xsnow() {
  [ -x "$xsnow" ] && return
  echo "installing xsnow, for this comparison only"
  local sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends xsnow >/dev/null
}

# need_tools TOOL...: ends the script with a line naming the first one missing.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null \
      || { echo "$(basename "$0"): $tool is missing (./build.sh installs it)" >&2; exit 1; }
  done
}

# start_work: a temporary folder in `work`; on exit every pid in `started` is ended and the
# folder removed.
start_work() {
  work="$(mktemp -d)"
  started=()
  trap end_work EXIT
}
end_work() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# A display number nobody uses.
free_display() {
  local n
  for n in $(seq 140 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { echo "$n"; return; }
  done
  echo "$(basename "$0"): no free display number" >&2; exit 1
}

# start_xvfb: a fresh 1920 x 1080 (24-bit) Xvfb as DISPLAY, its pid in `server`.
start_xvfb() {
  local n; n="$(free_display)"
  export DISPLAY=":$n"
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  server=$!; started+=("$server")
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
}

# Processor time of a process, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
sum_ticks() { local total=0 pid; for pid in "$@"; do total=$((total + $(ticks "$pid"))); done; echo "$total"; }

# share TICKS SECONDS: the share of one core, in per cent.
share() { awk -v t="$1" -v s="$2" -v hz="$hz" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }
