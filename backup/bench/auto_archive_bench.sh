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
#
# Time "program" and "by-hand" in turn under the same load (e.g. /usr/bin/time, or a
# tool that alternates the two and takes the ratio run by run) and compare the medians.
# ZETER_BUILD_DIR names the build folder (default: build beside the sources). The runs
# keep their Firebird lock files and settings in DIR.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZETER_BUILD_DIR:-$here/build}
[ $# -ge 2 ] || { echo "usage: $0 prepare|program|by-hand DIR [ROWS]" >&2; exit 2; }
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
  "$build/schema/zeter-demo-data" "$dir" >/dev/null 2>&1
  "$here/backup/bench/make_bench_database.sh" "$company/merko.fdb" "$rows" >/dev/null
  isql-fb -q "$company/merko.fdb" <<'SQL'
create table PARAM (IME_PROGRAMA varchar(10), OPIS varchar(40), TIP varchar(2), VREDNOST varchar(150));
insert into PARAM values ('SKUPNI', 'VARNOSTNI_ARHIV', 'I', '1');
commit;
SQL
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
*)
  echo "usage: $0 prepare|program|by-hand DIR [ROWS]" >&2
  exit 2
  ;;
esac
