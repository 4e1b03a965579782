#!/usr/bin/env bash
# Set-up, build and run of the TAVORIX ZEL suite.
#   ./zel.sh run     install what is missing, build, start ZEL Ziruvav
#   ./zel.sh test    install what is missing, build with sanitizers, run every test headless
#   ./zel.sh test --repeat N   the same N times in a row, up to the first run that fails
#   ./zel.sh build   build the programs and the simulated meters only (no tests)
#   ./zel.sh demo    build, start the simulated ZEL-20 as COM9 and ZEL_Meter on it
#   ./zel.sh demo zel40   the same with the simulated ZEL-40 as COM8 and ZEL40
#   ./zel.sh demo rtm6x   the same with the simulated RTM-6x as COM7 and RTM6x
#   ./zel.sh demo viewer [rtm6x|zel40]   the simulated ZEL-20 (or RTM-6x, ZEL-40) with its
#                    sample memory, and ZEL Ziruvav with that meter chosen
# ZEL_WERROR=1 in the environment makes every warning of the suite's own code an error (the
# continuous integration run, .ci/run); without it a newer compiler's new warning stops nothing.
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

# demo_lock KIND...: takes the demo's locks, one per thing two demos cannot share (the
# simulated meter's COM mapping and log: zel20, zel40, rtm6x; the demo's ZEL Ziruvav:
# viewer), or says which demo holds one and ends having started nothing. The locks
# live beside the settings store that holds the COM mappings, so they are the user's own;
# the simulator inherits them and holds them as long as its mapping stands.
demo_lock() {
  local dir=${XDG_CONFIG_HOME:-$HOME/.config}
  [[ $dir == /* ]] || dir=$HOME/.config
  dir=$dir/tavorix
  mkdir -p -m 0700 "$dir"
  local kind fd
  for kind in "$@"; do
    exec {fd}>>"$dir/demo-$kind.lock"
    if ! flock -n "$fd"; then
      local by
      by=$(head -c 200 "$dir/demo-$kind.lock" 2>/dev/null | head -n 1)
      echo "A demo is already running${by:+ (./zel.sh $by)}: it holds the ${demo_what[$kind]}." >&2
      echo "End it first: this demo started nothing and left the meter choice as it was." >&2
      exit 1
    fi
    demo_fds+=("$fd")
  done
  for kind in "$@"; do
    printf '%s\n' "$demo_args" > "$dir/demo-$kind.lock"
  done
}
declare -A demo_what=([zel20]="simulated ZEL-20 (COM9)" [zel40]="simulated ZEL-40 (COM8)"
                      [rtm6x]="simulated RTM-6x (COM7)" [viewer]="ZEL Ziruvav of the demo")
demo_fds=()
demo_args="$*"

# demo_meter NAME COM "SIMULATOR [OPTIONS]" PROGRAM [ARGS...]: the simulated meter on a
# pseudo-terminal mapped as COM, then the program on it; the simulator ends with it.
demo_meter() {
  local name=$1 com=$2 sim=$3 program=$4
  shift 4
  local log="build/run/${sim%% *}.log"
  coproc SIM { exec build/run/bin/$sim --as-com "$com"; }
  trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT
  read -r line <&"${SIM[0]}"
  echo "Simulated $name: ${line#PTY } as $com, its frames in $log"
  # Its frames are read all the while: a full pipe would stop the meter. (A job does not
  # inherit the coprocess's own descriptor, only a copy.)
  exec {simout}<&"${SIM[0]}"
  cat <&"$simout" > "$log" &
  # The program and whatever it starts do not hold the demo's locks: they are the simulator's.
  local fd closing=()
  for fd in "${demo_fds[@]}"; do closing+=("$fd>&-"); done
  eval 'build/run/bin/"$program" "$@"' "${closing[*]}"
}

configure() { # dir type sanitize tests
  local dir=$1 type=$2 san=$3 tests=$4 werror=OFF
  if [[ "${ZEL_WERROR:-0}" == 1 ]]; then werror=ON; fi
  # A folder made before the tests (or the warnings as errors) could be chosen, or made with
  # another choice, is set up again with the choice.
  if [[ ! -f "$dir/build.ninja" ]] || ! grep -q "^ZEL_TESTS:BOOL=$tests\$" "$dir/CMakeCache.txt" \
     || ! grep -q "^ZEL_WERROR:BOOL=$werror\$" "$dir/CMakeCache.txt"; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DZEL_SANITIZE="$san" -DZEL_TESTS="$tests" \
      -DZEL_WERROR="$werror"
  fi
}

# only_user_writes [-L] PATH: nobody but its owner may write to PATH (-L: where it links to).
only_user_writes() {
  local mode
  mode=$(stat -c %a "$@" 2>/dev/null) && (( (8#$mode & 8#022) == 0 ))
}

# private_folder PATH: PATH is a folder (not a link) of this user that nobody else may write to.
private_folder() {
  [[ -d $1 && ! -L $1 && -O $1 ]] && only_user_writes -- "$1"
}

# Whether a ZEL Ziruvav of this user runs, seen as the programs see each other and by the
# shell alone (before anything is built): a live record of its main window (class
# TMainZiruvav) in windows/ of the programs' runtime folder, live while its owner holds an
# exclusive flock on it. Nothing is made or changed: a folder that is no private folder of
# the user holds no record of a running program (a running program keeps its folders
# private or refuses them), and only regular files of the user are opened, for reading.
ziruvav_window_found() {
  local run=/tmp/tavorix-$(id -u) xdg=${XDG_RUNTIME_DIR:-}
  # The runtime folder's choice: XDG_RUNTIME_DIR when it is a folder of the user (a link
  # to one will do) that nobody else may write to.
  if [[ $xdg == /* && -d $xdg && -O $xdg ]] && only_user_writes -L -- "$xdg"; then
    run=$xdg/tavorix
  fi
  private_folder "$run" && private_folder "$run/windows" || return 1
  local f fd record try
  for f in "$run"/windows/[1-9]*; do
    [[ ${f##*/} =~ ^[0-9]+$ ]] || continue
    for ((try = 0; try < 8; ++try)); do
      [[ -f $f && ! -L $f && -O $f ]] || break
      { exec {fd}<"$f"; } 2>/dev/null || break
      if ! flock -n -s "$fd"; then
        # Its owner holds it: the window lives.
        IFS= read -r record <&"$fd" || true
        exec {fd}<&-
        [[ ${record,,} == *'"class":"tmainziruvav"'* ]] && return 0
        break
      fi
      # Unlocked: left by a program that has ended, unless its owner replaced it just now.
      if [[ /dev/fd/$fd -ef $f ]]; then
        exec {fd}<&-
        break
      fi
      exec {fd}<&-
    done
  done
  return 1
}

# A viewer demo needs a ZEL Ziruvav of its own: one started outside the demo (it runs once
# per user) would take the demo's start over and end it. Once built, zel_demo looks too,
# through the programs' own code.
refuse_while_ziruvav_runs() {
  if ziruvav_window_found || { [[ -x build/run/bin/zel_demo ]] && build/run/bin/zel_demo running; }; then
    echo "ZEL Ziruvav is already running: close it first, the demo starts its own." >&2
    echo "The demo started nothing and left the meter choice as it was." >&2
    exit 1
  fi
}

# The programs and the simulated meters, without the tests and benchmarks.
build_programs() {
  install_packages
  configure build/run RelWithDebInfo OFF OFF
  cmake --build build/run -j "$jobs"
}

case "${1:-}" in
  run)
    build_programs
    shift
    exec build/run/bin/ZEL_Ziruvav "$@"
    ;;
  demo)
    case "${2:-}" in
      viewer)
        case "${3:-}" in
          rtm6x | zel40) demo_lock viewer "$3" ;;
          "" | zel20) demo_lock viewer zel20 ;;
          *) echo "usage: $0 demo viewer [rtm6x|zel40]" >&2; exit 2 ;;
        esac ;;
      zel40 | rtm6x) demo_lock "$2" ;;
      *) demo_lock zel20 ;;
    esac
    # A viewer demo is refused before anything is configured or built.
    if [[ "${2:-}" == "viewer" ]]; then
      refuse_while_ziruvav_runs
    fi
    build_programs
    if [[ "${2:-}" == "viewer" ]]; then
      # The meter's sample memory (build/run/demo, made by tools/demo); ZEL Ziruvav starts
      # the meter program when asked to get data from the meter.
      memory=build/run/demo
      case "${3:-}" in
        rtm6x) meter=("RTM-6x" COM7 "rtm6xsim --memory $memory/rtm6x-memory.txt") ;;
        zel40) meter=("ZEL-40" COM8 "zel40sim --media 0 1 $memory/zel40-media") ;;
        *) meter=("ZEL-20" COM9 "zel20sim --memory $memory/zel20-memory.txt") ;;
      esac
      refuse_while_ziruvav_runs   # one started meanwhile
      build/run/bin/zel_demo choose "${meter[0]}"
      demo_meter "${meter[@]}" ZEL_Ziruvav
    elif [[ "${2:-}" == "zel40" ]]; then
      demo_meter "ZEL-40" COM8 zel40sim ZEL40 "${@:3}"
    elif [[ "${2:-}" == "rtm6x" ]]; then
      demo_meter "RTM-6x" COM7 rtm6xsim RTM6x "${@:3}"
    else
      demo_meter "ZEL-20" COM9 "zel20sim --screen 2" ZEL_Meter "${@:2}"
    fi
    ;;
  build)
    build_programs
    ;;
  test)
    install_packages
    configure build/test Debug ON ON
    cmake --build build/test -j "$jobs"
    shift
    # --repeat N: the suite N times in a row, stopping at the first run with a failure.
    runs=1
    if [[ "${1:-}" == "--repeat" && "${2:-}" =~ ^[0-9]+$ ]]; then
      runs=$2
      shift 2
    fi
    export QT_QPA_PLATFORM=offscreen
    cd build/test
    for ((run = 1; run <= runs; ++run)); do
      ((runs == 1)) || echo "Run $run of $runs"
      start=$SECONDS
      ctest --output-on-failure -j "$jobs" --timeout 300 "$@" || {
        rc=$?
        if ((runs > 1)); then
          echo "Run $run of $runs failed after $((SECONDS - start)) s:" >&2
          sed 's/^[0-9]*:/  /' Testing/Temporary/LastTestsFailed.log >&2 || true
        fi
        exit $rc
      }
      ((runs == 1)) || echo "Run $run of $runs passed in $((SECONDS - start)) s"
    done
    ;;
  *)
    echo "usage: $0 run|test|build|demo" >&2
    exit 2
    ;;
esac
