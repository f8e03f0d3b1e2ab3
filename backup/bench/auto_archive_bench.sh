#!/bin/sh
# The automatic safety archive of one company against the same work done by hand: gbak
# of its data, attachments and documents databases, then "zip -1" of the three backups.
#
#   auto_archive_bench.sh prepare DIR [ROWS]   a demo data folder whose company 1 wants a
#                                              safety archive: ROWS rows of data (300000),
#                                              ROWS/100 attachments of 18 KB, ROWS/10 documents
#   auto_archive_bench.sh program DIR          zeter ArhivRw DIR/arhivi 1 1, in DIR
#   auto_archive_bench.sh by-hand DIR          gbak -b of the three databases into DIR/hand/,
#                                              zip -1 of them into DIR/hand/mq_01.zip
#   auto_archive_bench.sh bare DIR             gbak -b of the three databases into DIR/bare/
#                                              (the engine's backups alone: the floor)
#   auto_archive_bench.sh piped DIR            gbak -b of each database to stdout through
#                                              pigz -1 -p 2 into DIR/piped/*.gz
#   auto_archive_bench.sh zstd DIR             gbak -b of each database to stdout through
#                                              zstd -1 -T2 into DIR/zstd/*.zst
#   auto_archive_bench.sh compare DIR [ROUNDS]  program, bare, piped and zstd in turn ROUNDS
#                                              times (3), the side that goes first changing
#                                              every round, each timed as a whole process (run
#                                              it pinned: taskset -c 2,3,4); after each round
#                                              the program's ZIP must test sound and hold the
#                                              three backups as long as the bare ones within
#                                              1 %, and the piped files test sound. Prints each
#                                              round's times (wall and processor), the bytes
#                                              each compressing side kept and the ratios, then
#                                              min, median and max of each ratio, with the
#                                              load; appends the rounds to DIR/ratios; exits
#                                              with 1 when the median of program / bare is
#                                              above 1.15, of program / piped above 0.90 or of
#                                              program / zstd above 1.00
#   auto_archive_bench.sh scale DIR ROUNDS ROWS...  prepare and compare at each size in
#                                              turn (the databases of a size are removed once
#                                              it is measured), then the spread and growth of
#                                              each ratio over the sizes (zeter_ratio_growth);
#                                              exits with 1 when a median misses its goal at
#                                              any size
#   auto_archive_bench.sh memory DIR           the peak memory (resident, /usr/bin/time) of one
#                                              "program" run against the largest peak of bare
#                                              gbak -b of the same three databases; exits with 1
#                                              when it is more than 64 MiB over it
#
# Or time "program" and "by-hand" in turn under the same load yourself (e.g. /usr/bin/time).
# ZETER_BUILD_DIR names the build folder (default: build beside the sources). The runs
# keep their Firebird lock files and settings in DIR.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZETER_BUILD_DIR:-$here/build}
[ $# -ge 2 ] || { echo "usage: $0 prepare|program|by-hand|bare|piped|zstd|compare|memory DIR [ROWS|ROUNDS], scale DIR ROUNDS ROWS..." >&2; exit 2; }
mode=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
export FIREBIRD_LOCK="$dir/.lock"
# The program logs in as MERKO: the databases are made as their owner; gbak runs as SYSDBA.
export ISC_USER=MERKO
unset ISC_PASSWORD
mkdir -p "$FIREBIRD_LOCK"
company="$dir/1"
memory_goal_mib=64

case $mode in
prepare)
  rows=${3:-300000}
  rm -rf "$dir/1" "$dir/2" "$dir/arhivi" "$dir/hand" "$dir/firme.fdb" "$dir/skupna.fdb" "$dir/merko.ini"
  "$build/app/zeter-demo-data" "$dir" >/dev/null 2>&1
  "$here/backup/bench/make_bench_database.sh" "$company/merko.fdb" "$rows" >/dev/null
  isql-fb -q "$company/merko.fdb" <<'SQL'
create table PARAM (IME_PROGRAMA varchar(10), OPIS varchar(40), TIP varchar(2), VREDNOST varchar(150));
insert into PARAM values ('SKUPNI', 'VARNOSTNI_ARHIV', 'I', '1');
commit;
SQL
  # The demo folder's own attachments and documents of company 1 give way to the bench's.
  rm -f "$company/merko_priloge.fdb" "$company/merko_dokumenti.fdb"
  # Attachments: scanned files and PDFs, which hardly compress.
  isql-fb -q <<SQL
create database '$company/merko_priloge.fdb' page_size 8192 default character set win1250;
create table PRILOGE (ID integer not null primary key, IME varchar(100), VSEBINA blob sub_type 0);
commit;
set term ^;
execute block as declare i integer = 0; declare j integer; declare b varchar(18000); begin
  while (i < $rows / 100) do begin
    b = ''; j = 0;
    while (j < 500) do begin b = b || uuid_to_char(gen_uuid()); j = j + 1; end
    insert into PRILOGE values (:i, 'priloga_' || :i || '.pdf', :b);
    i = i + 1;
  end
end^
set term ;^
commit;
SQL
  # Documents: text that compresses well.
  isql-fb -q <<SQL
create database '$company/merko_dokumenti.fdb' page_size 8192 default character set win1250;
create table DOKUMENTI (ID integer not null primary key, NAZIV varchar(100), BESEDILO blob sub_type 1);
commit;
set term ^;
execute block as declare i integer = 0; begin
  while (i < $rows / 10) do begin
    insert into DOKUMENTI values (:i, 'Dokument ' || :i,
      lpad('', 2000, 'Račun št. ' || :i || ' za storitve v mesecu ' || mod(:i, 12) || '. '));
    i = i + 1;
  end
end^
set term ;^
commit;
SQL
  mkdir -p "$dir/arhivi" "$dir/hand"
  echo "$rows" >"$dir/rows"
  ls -l "$company"/*.fdb
  ;;
program)
  cd "$dir"
  mkdir -p -m 0700 "$dir/.runtime"
  XDG_RUNTIME_DIR="$dir/.runtime" QT_QPA_PLATFORM=offscreen MERKO_REGISTRY="$dir/registry.ini" exec "$build/app/zeter" ArhivRw "$dir/arhivi" 1 1
  ;;
by-hand)
  out="$dir/hand"
  export ISC_USER=SYSDBA
  mkdir -p "$out"
  rm -f "$out"/*.mrk "$out/mq_01.zip"
  gbak -b "$company/merko.fdb" "$out/kopija.mrk"
  gbak -b "$company/merko_priloge.fdb" "$out/kopija_priloge.mrk"
  gbak -b "$company/merko_dokumenti.fdb" "$out/kopija_dokumenti.mrk"
  zip -1 -j -q "$out/mq_01.zip" "$out/kopija.mrk" "$out/kopija_priloge.mrk" "$out/kopija_dokumenti.mrk"
  ;;
bare)
  out="$dir/bare"
  export ISC_USER=SYSDBA
  mkdir -p "$out"
  rm -f "$out"/*.mrk
  gbak -b "$company/merko.fdb" "$out/kopija.mrk"
  gbak -b "$company/merko_priloge.fdb" "$out/kopija_priloge.mrk"
  gbak -b "$company/merko_dokumenti.fdb" "$out/kopija_dokumenti.mrk"
  ;;
piped)
  out="$dir/piped"
  export ISC_USER=SYSDBA
  mkdir -p "$out"
  rm -f "$out"/*.gz
  for db in merko merko_priloge merko_dokumenti; do
    gbak -b "$company/$db.fdb" stdout | pigz -1 -p 2 > "$out/$db.mrk.gz"
  done
  ;;
zstd)
  out="$dir/zstd"
  export ISC_USER=SYSDBA
  mkdir -p "$out"
  rm -f "$out"/*.zst
  for db in merko merko_priloge merko_dokumenti; do
    gbak -b "$company/$db.fdb" stdout | zstd -1 -T2 -q > "$out/$db.mrk.zst"
  done
  ;;
memory)
  cd "$dir"
  mkdir -p -m 0700 "$dir/.runtime" "$dir/bare"
  # The peak resident KB of one command, or the bench fails naming it.
  peak() {
    /usr/bin/time -f '%M' -o "$dir/peak.kb" "$@" >/dev/null 2>&1 || { echo "$1 failed" >&2; exit 1; }
    cat "$dir/peak.kb"
  }
  # The reference: gbak -b of each of the three databases, the largest of their peaks.
  bare=0
  for db in merko merko_priloge merko_dokumenti; do
    rm -f "$dir/bare/$db.mrk"
    one=$(ISC_USER=SYSDBA peak gbak -b "$company/$db.fdb" "$dir/bare/$db.mrk")
    [ "$one" -gt "$bare" ] && bare=$one
  done
  rm -f "$dir"/arhivi/mq_01_*.zip
  run=$(XDG_RUNTIME_DIR="$dir/.runtime" QT_QPA_PLATFORM=offscreen MERKO_REGISTRY="$dir/registry.ini" \
    peak "$build/app/zeter" ArhivRw "$dir/arhivi" 1 1)
  ls "$dir"/arhivi/mq_01_d?.zip >/dev/null || { echo "no archive written" >&2; exit 1; }
  echo "peak: bare gbak -b ${bare} KB (the largest of the three), archive ${run} KB, +$(( (run - bare) / 1024 )) MiB"
  echo "goal: the archive's peak at most gbak's own peak + ${memory_goal_mib} MiB (a window-less Qt program with its embedded engine and ZIP writer)"
  [ $(( (run - bare) / 1024 )) -le "$memory_goal_mib" ] || { echo "the archive's peak misses its goal" >&2; exit 1; }
  ;;
compare)
  rounds=${3:-3}
  rows=$(cat "$dir/rows" 2>/dev/null || echo 0)
  self=$here/backup/bench/auto_archive_bench.sh
  # The three entries' names and lengths, sorted by name; fails unless the ZIP tests sound.
  entries() {
    unzip -tqq "$1" >/dev/null || { echo "$1: damaged" >&2; exit 1; }
    unzip -Zl "$1" | awk 'NF >= 10 && $4 ~ /^[0-9]+$/ && $6 ~ /^[0-9]+$/ {print $NF, $4}' | sort
  }
  # The wall time of one side; its processor time (user and system, the children's
  # included) goes to DIR/cpu.SIDE.
  seconds() {
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S' -o "$dir/cpu.$1" "$self" "$1" "$dir" >/dev/null 2>&1 || { echo "$1 failed" >&2; exit 1; }
    echo "$(date +%s.%N) - $start" | bc
  }
  cpu() { awk '{printf "%.2f", $1 + $2}' "$dir/cpu.$1"; }
  mib() { du -cb "$@" | awk 'END {printf "%.1f", $1 / 1048576}'; }
  summary() {
    tr ' ' '\n' | grep . | sort -n | awk -v what="$1" -v goal="$2" '{v[NR]=$1}
      END {printf "%s: min %s, median %s, max %s over %d rounds (goal: median at most %s)\n", what, v[1], v[int((NR+1)/2)], v[NR], NR, goal;
           exit (v[int((NR+1)/2)] + 0 > goal + 0)}'
  }
  to_bare=""
  to_piped=""
  to_zstd=""
  r=0
  while [ "$r" -lt "$rounds" ]; do
    rm -f "$dir"/arhivi/mq_01_*.zip
    case $((r % 4)) in
    0) mine=$(seconds program); bare=$(seconds bare); piped=$(seconds piped); zstd=$(seconds zstd) ;;
    1) bare=$(seconds bare); piped=$(seconds piped); zstd=$(seconds zstd); mine=$(seconds program) ;;
    2) piped=$(seconds piped); zstd=$(seconds zstd); mine=$(seconds program); bare=$(seconds bare) ;;
    *) zstd=$(seconds zstd); mine=$(seconds program); bare=$(seconds bare); piped=$(seconds piped) ;;
    esac
    zip=$(ls "$dir"/arhivi/mq_01_d?.zip)
    entries "$zip" >"$dir/entries.program"
    for f in "$dir"/bare/*.mrk; do echo "$(basename "$f") $(stat -c %s "$f")"; done | sort >"$dir/entries.bare"
    pigz -t "$dir"/piped/*.gz || { echo "the piped backups are damaged" >&2; exit 1; }
    zstd -tq "$dir"/zstd/*.zst || { echo "the zstd backups are damaged" >&2; exit 1; }
    [ "$(wc -l <"$dir/entries.program")" -eq 3 ] && [ "$(wc -l <"$dir/entries.bare")" -eq 3 ] ||
      { echo "not three backups" >&2; exit 1; }
    paste -d' ' "$dir/entries.program" "$dir/entries.bare" | while read -r n1 l1 n2 l2; do
      [ "$n1" = "$n2" ] && [ $(( (l1 > l2 ? l1 - l2 : l2 - l1) * 100 )) -le "$l2" ] ||
        { echo "the backups differ: $n1 $l1, $n2 $l2" >&2; exit 1; }
    done || exit 1
    a=$(echo "scale=3; $mine / $bare" | bc)
    b=$(echo "scale=3; $mine / $piped" | bc)
    c=$(echo "scale=3; $mine / $zstd" | bc)
    printf 'round %d at %s rows: program %.2fs (processor %ss, keeps %s MiB)  bare gbak %.2fs (%ss, %s MiB)  gbak | pigz %.2fs (%ss, %s MiB)  gbak | zstd %.2fs (%ss, %s MiB)  ratios %s %s %s  load %s\n' \
      "$r" "$rows" "$mine" "$(cpu program)" "$(mib "$zip")" "$bare" "$(cpu bare)" "$(mib "$dir"/bare/*.mrk)" \
      "$piped" "$(cpu piped)" "$(mib "$dir"/piped/*.gz)" "$zstd" "$(cpu zstd)" "$(mib "$dir"/zstd/*.zst)" "$a" "$b" "$c" \
      "$(cut -d' ' -f1 /proc/loadavg)"
    printf 'program/bare %s %s\nprogram/pigz %s %s\nprogram/zstd %s %s\n' "$rows" "$a" "$rows" "$b" "$rows" "$c" >>"$dir/ratios"
    to_bare="$to_bare $a"
    to_piped="$to_piped $b"
    to_zstd="$to_zstd $c"
    r=$((r + 1))
  done
  echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
  missed=0
  echo "$to_bare" | summary "program / three bare gbak -b" 1.15 || missed=1
  echo "$to_piped" | summary "program / gbak stdout | pigz -1 -p 2" 0.90 || missed=1
  echo "$to_zstd" | summary "program / gbak stdout | zstd -1 -T2" 1.00 || missed=1
  [ "$missed" -eq 0 ] || { echo "the median misses the goal" >&2; exit 1; }
  ;;
scale)
  [ $# -ge 4 ] || { echo "usage: $0 scale DIR ROUNDS ROWS..." >&2; exit 2; }
  rounds=$3
  shift 3
  self=$here/backup/bench/auto_archive_bench.sh
  rm -f "$dir/ratios"
  for rows in "$@"; do
    echo "== $rows rows (free: $(df -h --output=avail "$dir" | tail -1 | tr -d ' '))"
    "$self" prepare "$dir" "$rows" >/dev/null
    "$self" compare "$dir" "$rounds" || true  # the goals are held over every size below
    # A size's databases and backups go once it is measured.
    rm -rf "$dir/1" "$dir/bare" "$dir/piped" "$dir/zstd" "$dir/hand" "$dir"/arhivi/mq_01_*.zip
  done
  "$build/benchsupport/zeter_ratio_growth" rows program/bare=1.15 program/pigz=0.90 program/zstd=1.00 <"$dir/ratios"
  ;;
*)
  echo "usage: $0 prepare|program|by-hand|bare|piped|zstd|compare|memory DIR [ROWS|ROUNDS], scale DIR ROUNDS ROWS..." >&2
  exit 2
  ;;
esac
