#!/bin/sh
# A 200 MiB program archive fetched from a loopback HTTP server and installed by the
# version window's own path (versions_install_bench: TKSO::DownLoadApp), against the same
# work done by hand: curl -o of the archive, then unzip of its program member.
#
#   install_bench.sh prepare DIR [MIB]   DIR/files/prog.zip of about MIB MiB (200) holding
#                                        prog.exe (data that deflates to about 0.85), and an
#                                        old prog.exe in DIR/inst
#   install_bench.sh serve DIR           a loopback HTTP server of DIR/files in the
#                                        background (python3 http.server); its port and pid
#                                        go to DIR/port and DIR/server.pid
#   install_bench.sh stop DIR            ends that server
#   install_bench.sh program DIR         the program's install into DIR/inst
#   install_bench.sh by-hand DIR         curl -o DIR/hand/prog.zip, unzip -o prog.exe into
#                                        DIR/hand, the archive removed (as the program does)
#   install_bench.sh check DIR           untimed, after both: DIR/inst/prog.exe and
#                                        DIR/hand/prog.exe must equal the member
#   install_bench.sh compare DIR [ROUNDS] both in turn ROUNDS times (5), each as a whole
#                                        process, each side first in every other round,
#                                        from the same start (the old program in DIR/inst,
#                                        none in DIR/hand) and checked after each round
#                                        (untimed); min / median / max of each side's wall
#                                        time and of the ratio of each round, with the load;
#                                        exits 1 when the median ratio is above 1.30
#
# Run "compare" pinned (taskset -c 12,13), or time "program" against "by-hand" in turn
# yourself, then run "check": neither timed side compares its result. The program prints
# the resident memory its install added at the peak. ZETER_BUILD_DIR names the build
# folder (default: build beside the sources).
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZETER_BUILD_DIR:-$here/build}
[ $# -ge 2 ] || { echo "usage: $0 prepare|serve|stop|program|by-hand|check|compare DIR [MIB|ROUNDS]" >&2; exit 2; }
mode=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)

case $mode in
prepare)
  mib=${3:-200}
  rm -rf "$dir/files" "$dir/inst" "$dir/hand" "$dir/member"
  mkdir -p "$dir/files" "$dir/inst" "$dir/hand" "$dir/member"
  # Random bytes as hex with every second byte of a line kept plain: deflate brings it
  # to about 0.85, as a program file with its resources.
  python3 - "$dir/member/prog.exe" "$mib" <<'PY'
import os, sys
path, mib = sys.argv[1], int(sys.argv[2])
target = mib * 1024 * 1024 * 20 // 17
with open(path, "wb") as f:
    written = 0
    while written < target:
        raw = os.urandom(1 << 16)
        block = raw[: 1 << 15] + raw[1 << 15 :].hex().encode()[: 1 << 15]
        f.write(block)
        written += len(block)
PY
  (cd "$dir/member" && zip -q -6 "$dir/files/prog.zip" prog.exe)
  printf 'old program\n' > "$dir/inst/prog.exe"
  chmod 755 "$dir/inst/prog.exe"
  ls -l "$dir/files/prog.zip" "$dir/member/prog.exe"
  ;;
serve)
  [ -f "$dir/files/prog.zip" ] || { echo "run prepare first" >&2; exit 2; }
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 -m http.server --bind 127.0.0.1 --directory "$dir/files" "$port" >"$dir/server.log" 2>&1 &
  echo $! > "$dir/server.pid"
  echo "$port" > "$dir/port"
  i=0
  until curl -s -o /dev/null -r 0-0 "http://127.0.0.1:$port/prog.zip"; do
    i=$((i + 1))
    [ $i -lt 100 ] || { echo "the server did not start" >&2; exit 1; }
    sleep 0.1
  done
  echo "serving on $port"
  ;;
stop)
  [ -f "$dir/server.pid" ] && kill "$(cat "$dir/server.pid")" && rm -f "$dir/server.pid" "$dir/port"
  ;;
program)
  port=$(cat "$dir/port")
  size=$(stat -c %s "$dir/files/prog.zip")
  export MERKO_REGISTRY="$dir/merko.reg" QT_QPA_PLATFORM=offscreen
  "$build/versions/versions_install_bench" "http://127.0.0.1:$port/prog.zip" "$size" "$dir/inst"
  ;;
check)
  cmp -s "$dir/inst/prog.exe" "$dir/member/prog.exe" || { echo "the program's prog.exe differs from the member" >&2; exit 1; }
  cmp -s "$dir/hand/prog.exe" "$dir/member/prog.exe" || { echo "the hand's prog.exe differs from the member" >&2; exit 1; }
  echo "both installs equal the member"
  ;;
by-hand)
  port=$(cat "$dir/port")
  curl -s -f -o "$dir/hand/prog.zip" "http://127.0.0.1:$port/prog.zip"
  unzip -o -q "$dir/hand/prog.zip" prog.exe -d "$dir/hand"
  rm -f "$dir/hand/prog.zip"
  ;;
compare)
  rounds=${3:-5}
  [ -f "$dir/port" ] || { echo "run serve first" >&2; exit 2; }
  ms() { start=$(date +%s%N); "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; echo $(( ($(date +%s%N) - start) / 1000000 )); }
  stats() { sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s / %s / %s", v[1], m, v[NR] }'; }
  # Each side starts where the other did: the old program to replace, no earlier result.
  fresh() {
    printf 'old program\n' > "$dir/inst/prog.exe"
    chmod 755 "$dir/inst/prog.exe"
    rm -f "$dir/hand/prog.exe" "$dir/hand/prog.zip"
  }
  p=""; c=""; r=""
  i=0
  while [ $i -lt "$rounds" ]; do
    fresh
    # The sides take turns going first, so neither always runs on a cache the other warmed.
    if [ $((i % 2)) -eq 0 ]; then
      a=$(ms "$0" program "$dir")
      b=$(ms "$0" by-hand "$dir")
    else
      b=$(ms "$0" by-hand "$dir")
      a=$(ms "$0" program "$dir")
    fi
    "$0" check "$dir" >/dev/null
    p="$p $a"; c="$c $b"; r="$r $(awk "BEGIN { printf \"%.3f\", $a / $b }")"
    echo "round $((i + 1)): program $a ms, curl and unzip $b ms, ratio $(awk "BEGIN { printf \"%.3f\", $a / $b }")"
    i=$((i + 1))
  done
  echo "program ms (min / median / max):          $(printf '%s\n' $p | stats)"
  echo "curl and unzip ms (min / median / max):   $(printf '%s\n' $c | stats)"
  ratios=$(printf '%s\n' $r | stats)
  echo "ratio program/by hand (min / median / max): $ratios over $rounds rounds (goal: median at most 1.30), load $(cut -d' ' -f1-3 /proc/loadavg)"
  median=$(echo "$ratios" | awk -F' / ' '{ print $2 }')
  awk "BEGIN { exit !($median <= 1.30) }" || { echo "goal missed" >&2; exit 1; }
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac
