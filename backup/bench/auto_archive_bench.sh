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
#   auto_archive_bench.sh compare DIR [ROUNDS]  both in turn ROUNDS times (5), the side
#                                              that goes first changing every round, each
#                                              timed as a whole process; after each run its
#                                              ZIP must test sound and hold the three backups,
#                                              as long as the other side's within 1 %. Prints
#                                              each round's times (wall and processor) and
#                                              ratio, the median processor times, then min, median
#                                              and max; exits with 1 when the median ratio
#                                              (program / by hand) is above the goal: 0.60 on
#                                              an idle machine, ARCHIVE_BENCH_GOAL=0.90 under
#                                              load (a parallel build)
#   auto_archive_bench.sh memory DIR           the peak memory (resident, /usr/bin/time) of one
#                                              "program" run against a bare start-up of the same
#                                              command for a company that does not exist
#
# Or time "program" and "by-hand" in turn under the same load yourself (e.g. /usr/bin/time).
# ZETER_BUILD_DIR names the build folder (default: build beside the sources). The runs
# keep their Firebird lock files and settings in DIR.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZETER_BUILD_DIR:-$here/build}
[ $# -ge 2 ] || { echo "usage: $0 prepare|program|by-hand|compare|memory DIR [ROWS|ROUNDS]" >&2; exit 2; }
mode=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
export FIREBIRD_LOCK="$dir/.lock"
# The program logs in as MERKO: the databases are made as their owner; gbak runs as SYSDBA.
export ISC_USER=MERKO
unset ISC_PASSWORD
mkdir -p "$FIREBIRD_LOCK"
company="$dir/1"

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
memory)
  cd "$dir"
  mkdir -p -m 0700 "$dir/.runtime"
  peak() {
    XDG_RUNTIME_DIR="$dir/.runtime" QT_QPA_PLATFORM=offscreen MERKO_REGISTRY="$dir/registry.ini" \
      /usr/bin/time -f '%M' -o "$dir/peak.kb" "$build/app/zeter" ArhivRw "$dir/arhivi" "$1" "$1" >/dev/null 2>&1 ||
      { echo "the program failed" >&2; exit 1; }
    cat "$dir/peak.kb"
  }
  bare=$(peak 99)
  rm -f "$dir"/arhivi/mq_01_*.zip
  run=$(peak 1)
  ls "$dir"/arhivi/mq_01_d?.zip >/dev/null || { echo "no archive written" >&2; exit 1; }
  echo "peak: bare start-up ${bare} KB, archive ${run} KB, +$(( (run - bare) / 1024 )) MiB"
  ;;
compare)
  rounds=${3:-5}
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
  median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
  ratios=""
  cpu_program=""
  cpu_hand=""
  r=0
  while [ "$r" -lt "$rounds" ]; do
    rm -f "$dir"/arhivi/mq_01_*.zip
    if [ $((r % 2)) -eq 0 ]; then mine=$(seconds program); hand=$(seconds by-hand);
    else hand=$(seconds by-hand); mine=$(seconds program); fi
    zip=$(ls "$dir"/arhivi/mq_01_d?.zip)
    entries "$zip" >"$dir/entries.program"; entries "$dir/hand/mq_01.zip" >"$dir/entries.hand"
    [ "$(wc -l <"$dir/entries.program")" -eq 3 ] && [ "$(wc -l <"$dir/entries.hand")" -eq 3 ] ||
      { echo "not three backups in the ZIPs" >&2; exit 1; }
    paste -d' ' "$dir/entries.program" "$dir/entries.hand" | while read -r n1 l1 n2 l2; do
      [ "$n1" = "$n2" ] && [ $(( (l1 > l2 ? l1 - l2 : l2 - l1) * 100 )) -le "$l2" ] ||
        { echo "the ZIPs differ: $n1 $l1, $n2 $l2" >&2; exit 1; }
    done || exit 1
    ratio=$(echo "scale=3; $mine / $hand" | bc)
    printf 'round %d: program %.2fs (processor %ss)  by hand %.2fs (processor %ss)  ratio %s\n' \
      "$r" "$mine" "$(cpu program)" "$hand" "$(cpu by-hand)" "$ratio"
    ratios="$ratios $ratio"
    cpu_program="$cpu_program $(cpu program)"
    cpu_hand="$cpu_hand $(cpu by-hand)"
    r=$((r + 1))
  done
  echo "processor time (median): program $(echo "$cpu_program" | median)s, by hand $(echo "$cpu_hand" | median)s"
  goal=${ARCHIVE_BENCH_GOAL:-0.60}
  echo "$ratios" | tr ' ' '\n' | grep . | sort -n | awk -v goal="$goal" '{v[NR]=$1}
    END {printf "ratio min %s, median %s, max %s over %d rounds (goal: median at most %s)\n", v[1], v[int((NR+1)/2)], v[NR], NR, goal;
         if (v[int((NR+1)/2)] + 0 > goal + 0) {print "the median misses the goal" > "/dev/stderr"; exit 1}}'
  ;;
*)
  echo "usage: $0 prepare|program|by-hand|compare|memory DIR [ROWS|ROUNDS]" >&2
  exit 2
  ;;
esac
