#!/bin/sh
# A program archive fetched from a loopback HTTP server and installed by the version
# window's own path (versions_install_bench: TKSO::DownLoadApp), against what a user
# would type for the same work: the archive streamed into bsdtar, which writes the
# program's member over the target (curl URL | bsdtar -xOf - prog.exe > target).
#
#   install_bench.sh prepare DIR [MIB]   DIR/files/prog.zip of about MIB MiB (200) holding
#                                        prog.exe (data that deflates to about 0.85), and an
#                                        old prog.exe in DIR/inst
#   install_bench.sh serve DIR           a loopback HTTP server of DIR/files in the
#                                        background (python3 http.server, on the cores of
#                                        ZETER_BENCH_SERVER_CORES when set); its port and
#                                        pid go to DIR/port and DIR/server.pid
#   install_bench.sh stop DIR            ends that server
#   install_bench.sh program DIR         the program's install into DIR/inst
#   install_bench.sh stream DIR          curl | bsdtar -xOf - prog.exe > DIR/hand/prog.exe
#   install_bench.sh check DIR           untimed, after both: DIR/inst/prog.exe and
#                                        DIR/hand/prog.exe must equal the member
#   install_bench.sh compare DIR [ROUNDS] [MIB...]
#                                        for each size (50 200 800) in DIR/MIB: prepare,
#                                        serve, both sides in turn ROUNDS times (3), each as
#                                        a whole process, each side first in every other
#                                        round, from the same start (the old program in
#                                        DIR/inst, none in DIR/hand) and checked after each
#                                        round (untimed), then stop and remove the data;
#                                        each round's clock and processor time (user +
#                                        system) of both sides with the load, then
#                                        zeter_ratio_growth's table of both ratios over
#                                        the sizes; exits 1 when the clock's median at some
#                                        size is above 1.10
#
# Run "compare" pinned (taskset -c 6,7, with ZETER_BENCH_SERVER_CORES=8), or time
# "program" against "stream" in turn yourself, then run "check": neither timed side
# compares its result. The program prints the resident memory its install added at the
# peak. ZETER_BUILD_DIR names the build folder (default: build beside the sources).
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZETER_BUILD_DIR:-$here/build}
[ $# -ge 2 ] || { echo "usage: $0 prepare|serve|stop|program|stream|check|compare DIR [MIB|ROUNDS]" >&2; exit 2; }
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
  pin=""
  [ -n "${ZETER_BENCH_SERVER_CORES:-}" ] && pin="taskset -c $ZETER_BENCH_SERVER_CORES"
  $pin python3 -m http.server --bind 127.0.0.1 --directory "$dir/files" "$port" >"$dir/server.log" 2>&1 &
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
  if [ -f "$dir/server.pid" ]; then
    kill "$(cat "$dir/server.pid")" || true
    rm -f "$dir/server.pid" "$dir/port"
  fi
  ;;
program)
  port=$(cat "$dir/port")
  size=$(stat -c %s "$dir/files/prog.zip")
  export MERKO_REGISTRY="$dir/merko.reg" QT_QPA_PLATFORM=offscreen
  "$build/versions/versions_install_bench" "http://127.0.0.1:$port/prog.zip" "$size" "$dir/inst"
  ;;
stream)
  port=$(cat "$dir/port")
  curl -s -f "http://127.0.0.1:$port/prog.zip" | bsdtar -xOf - prog.exe > "$dir/hand/prog.exe"
  ;;
check)
  cmp -s "$dir/inst/prog.exe" "$dir/member/prog.exe" || { echo "the program's prog.exe differs from the member" >&2; exit 1; }
  cmp -s "$dir/hand/prog.exe" "$dir/member/prog.exe" || { echo "the stream's prog.exe differs from the member" >&2; exit 1; }
  echo "both installs equal the member"
  ;;
compare)
  rounds=${3:-3}
  shift 2
  [ $# -gt 1 ] && shift || set -- 50 200 800
  command -v bsdtar >/dev/null || { echo "bsdtar is missing (Debian's libarchive-tools; scripts/bootstrap installs it)" >&2; exit 2; }
  # One side as a whole process: "clock_ms cpu_ms" (processor time of it and its children).
  timed() {
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S' -o "$size_dir/time" "$0" "$1" "$size_dir" >/dev/null 2>"$size_dir/side.log" ||
      { cat "$size_dir/side.log" >&2; echo "failed: $1" >&2; exit 1; }
    clock=$(( ($(date +%s%N) - start) / 1000000 ))
    echo "$clock $(awk '{ printf "%d", ($1 + $2) * 1000 }' "$size_dir/time")"
  }
  # Each side starts where the other did: the old program to replace, no earlier result.
  fresh() {
    printf 'old program\n' > "$size_dir/inst/prog.exe"
    chmod 755 "$size_dir/inst/prog.exe"
    rm -f "$size_dir/hand/prog.exe"
  }
  table=$dir/rounds.txt
  : > "$table"
  for mib in "$@"; do
    size_dir=$dir/$mib
    "$0" prepare "$size_dir" "$mib" >/dev/null
    "$0" serve "$size_dir" >/dev/null
    i=0
    while [ $i -lt "$rounds" ]; do
      fresh
      sync
      # The sides take turns going first, so neither always runs on a cache the other warmed.
      if [ $((i % 2)) -eq 0 ]; then
        a=$(timed program)
        b=$(timed stream)
      else
        b=$(timed stream)
        a=$(timed program)
      fi
      "$0" check "$size_dir" >/dev/null || { "$0" stop "$size_dir"; exit 1; }
      set -- $a $b "$@"
      echo "$mib MiB round $((i + 1)): program $1 ms (cpu $2 ms), stream $3 ms (cpu $4 ms)," \
        "ratio $(awk "BEGIN { printf \"%.3f\", $1 / $3 }") (cpu $(awk "BEGIN { printf \"%.3f\", $2 / $4 }"))," \
        "load $(cut -d' ' -f1-3 /proc/loadavg)"
      echo "install/stream,clock $mib $(awk "BEGIN { print $1 / $3 }")" >> "$table"
      echo "install/stream,processor $mib $(awk "BEGIN { print $2 / $4 }")" >> "$table"
      shift 4
      i=$((i + 1))
    done
    "$0" stop "$size_dir"
    rm -rf "$size_dir"
  done
  "$build/benchsupport/zeter_ratio_growth" MiB install/stream,clock=1.10 < "$table"
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac
