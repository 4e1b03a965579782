#!/usr/bin/env bash
# Set-up, build and run of the TAVORIX ZEL suite.
#   ./zel.sh run     install what is missing, build, start ZEL Ziruvav
#   ./zel.sh test    install what is missing, build with sanitizers, run every test headless
#   ./zel.sh build   build the programs only
#   ./zel.sh demo    build, start the simulated ZEL-20 as COM9 and ZEL_Meter on it
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$top"
jobs=${ZEL_JOBS:-$(nproc 2>/dev/null || echo 4)}

install_packages() {
  local want=() p
  while read -r p; do
    [[ -z "$p" || "$p" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || want+=("$p")
  done < setup/packages.txt
  ((${#want[@]})) || return 0
  local sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "Installing: ${want[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${want[@]}"
}

configure() { # dir type sanitize
  local dir=$1 type=$2 san=$3
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DZEL_SANITIZE="$san"
  fi
}

case "${1:-}" in
  run)
    install_packages
    configure build/run RelWithDebInfo OFF
    cmake --build build/run -j "$jobs"
    shift
    exec build/run/bin/ZEL_Ziruvav "$@"
    ;;
  demo)
    install_packages
    configure build/run RelWithDebInfo OFF
    cmake --build build/run -j "$jobs"
    coproc SIM { exec build/run/bin/zel20sim --as-com COM9 --screen 2; }
    trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT
    read -r line <&"${SIM[0]}"
    echo "Simulated ZEL-20: ${line#PTY } as COM9, its frames in build/run/zel20sim.log"
    # Its frames are read all the while: a full pipe would stop the meter. (A job does not
    # inherit the coprocess's own descriptor, only a copy.)
    exec {simout}<&"${SIM[0]}"
    cat <&"$simout" > build/run/zel20sim.log &
    build/run/bin/ZEL_Meter "${@:2}"
    ;;
  build)
    install_packages
    configure build/run RelWithDebInfo OFF
    cmake --build build/run -j "$jobs"
    ;;
  test)
    install_packages
    configure build/test Debug ON
    cmake --build build/test -j "$jobs"
    shift
    export QT_QPA_PLATFORM=offscreen
    cd build/test
    ctest --output-on-failure -j "$jobs" --timeout 300 "$@"
    ;;
  *)
    echo "usage: $0 run|test|build|demo" >&2
    exit 2
    ;;
esac
