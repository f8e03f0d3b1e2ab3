#!/bin/sh
# Makes a large embedded database for backup_bench: table T with ROWS rows of about
# 250 bytes and an index. Usage: make_bench_database.sh DATABASE [ROWS]
set -eu
db=$1
rows=${2:-4000000}
export ISC_USER=${ISC_USER:-SYSDBA}
rm -f "$db"
isql-fb -q <<SQL
create database '$db' page_size 8192 default character set win1250;
create table t (id integer not null primary key, naziv varchar(100), opis varchar(120), znesek numeric(15,2), datum date);
commit;
set term ^;
execute block as declare i integer = 0; begin
  while (i < $rows) do begin
    insert into t values (:i, 'Podjetje ' || :i || ' d.o.o., Ljubljanska cesta ' || mod(:i, 997),
      lpad('', 100, 'opis ' || :i), :i * 1.25, dateadd(mod(:i, 3650) day to date '2015-01-01'));
    i = i + 1;
  end
end^
set term ;^
commit;
create index t_naziv on t (naziv);
commit;
SQL
ls -l "$db"
