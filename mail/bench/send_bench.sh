#!/bin/sh
# A 50 MiB attachment sent to a loopback SMTP server by the system's own mail path
# (mail_send_bench: send_email_direct, the SMTP channel without TLS), against curl
# --upload-file of a MIME message that carries the same attachment (Base64), to the same
# server.
#
#   send_bench.sh prepare DIR [MIB]   DIR/priloga-1.bin of MIB MiB (50) of random bytes and
#                                     DIR/message-1.eml, a message with it attached; the
#                                     same of a half (-2) and a quarter (-4) of it
#   send_bench.sh serve DIR           the server (smtp_sink.py) in the background; its port
#                                     and pid go to DIR/port and DIR/server.pid, the size
#                                     of every message it takes to DIR/sizes
#   send_bench.sh stop DIR            ends that server
#   send_bench.sh program DIR [PART]  the system's send of DIR/priloga-PART.bin (1)
#   send_bench.sh by-hand DIR [PART]  curl --upload-file DIR/message-PART.eml (1)
#   send_bench.sh compare DIR [ROUNDS] at each of the three sizes, a quarter first:
#                                     both in turn, ROUNDS times (5), each as a whole
#                                     process, each side first in every other round (run it
#                                     pinned: taskset -c 12,13), after one untimed round that
#                                     warms the caches and the server for both; min / median /
#                                     max of each side's wall time and of the ratio of each
#                                     round; exits 1 when a message the server took differs in
#                                     size from the others by more than their headers may, or
#                                     when a size's median ratio is above 1.30; at the end, how
#                                     the ratio grows over the sizes (zeter_ratio_growth)
#
# Compare whole processes: the program's own "send" line leaves out its start and is
# no measure against curl's whole run. The program also prints its peak memory against
# the attachment.
# ZETER_BUILD_DIR names the build folder (default: build beside the sources).
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZETER_BUILD_DIR:-$here/build}
[ $# -ge 2 ] || { echo "usage: $0 prepare|serve|stop|program|by-hand|compare DIR [MIB|ROUNDS]" >&2; exit 2; }
mode=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)

case $mode in
prepare)
  mib=${3:-50}
  for part in 1 2 4; do
    head -c $((mib * 1024 * 1024 / part)) /dev/urandom > "$dir/priloga-$part.bin"
    python3 - "$dir/priloga-$part.bin" "$dir/message-$part.eml" <<'PY'
import sys
from email.message import EmailMessage
from email.policy import SMTP
m = EmailMessage(policy=SMTP)
m["From"] = "posiljatelj@example.com"
m["To"] = "prejemnik@example.com"
m["Subject"] = "Priloga"
m.set_content("V prilogi je datoteka.")
with open(sys.argv[1], "rb") as f:
    m.add_attachment(f.read(), maintype="application", subtype="octet-stream", filename="priloga.bin")
with open(sys.argv[2], "wb") as f:
    f.write(m.as_bytes())
PY
  done
  ls -l "$dir"/priloga-*.bin "$dir"/message-*.eml
  ;;
serve)
  rm -f "$dir/port" "$dir/sizes"
  python3 "$here/mail/bench/smtp_sink.py" "$dir/port" "$dir/sizes" >"$dir/server.log" 2>&1 &
  echo $! > "$dir/server.pid"
  i=0
  until [ -s "$dir/port" ]; do
    i=$((i + 1))
    [ $i -lt 100 ] || { echo "the server did not start" >&2; exit 1; }
    sleep 0.1
  done
  echo "serving on $(cat "$dir/port")"
  ;;
stop)
  [ -f "$dir/server.pid" ] && kill "$(cat "$dir/server.pid")" && rm -f "$dir/server.pid" "$dir/port"
  ;;
program)
  export MERKO_REGISTRY="$dir/merko.reg" QT_QPA_PLATFORM=offscreen
  "$build/mail/mail_send_bench" "$dir/priloga-${3:-1}.bin" "$(cat "$dir/port")"
  ;;
by-hand)
  curl -s -S --upload-file "$dir/message-${3:-1}.eml" --mail-from posiljatelj@example.com \
    --mail-rcpt prejemnik@example.com "smtp://127.0.0.1:$(cat "$dir/port")"
  ;;
compare)
  rounds=${3:-5}
  ms() { start=$(date +%s%N); "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; echo $(( ($(date +%s%N) - start) / 1000000 )); }
  stats() { sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s / %s / %s", v[1], m, v[NR] }'; }
  missed=0
  table=""
  for part in 4 2 1; do
    # Untimed: the first run of each side pays for the page cache and the server's first
    # connection; neither side should carry that for the other.
    : > "$dir/sizes"
    ms "$0" program "$dir" $part >/dev/null
    ms "$0" by-hand "$dir" $part >/dev/null
    p=""; c=""; r=""
    i=0
    while [ $i -lt "$rounds" ]; do
      # The sides take turns going first, so neither always runs on a cache the other warmed.
      if [ $((i % 2)) -eq 0 ]; then
        a=$(ms "$0" program "$dir" $part)
        b=$(ms "$0" by-hand "$dir" $part)
      else
        b=$(ms "$0" by-hand "$dir" $part)
        a=$(ms "$0" program "$dir" $part)
      fi
      p="$p $a"; c="$c $b"; r="$r $(awk "BEGIN { printf \"%.3f\", $a / $b }")"
      i=$((i + 1))
    done
    # Both sides carry the same attachment: their messages differ only in header fields
    # (date, message id, boundary), which take far less than a KiB.
    sizes=$(sort -n "$dir/sizes" | awk 'NR == 1 { lo = $1 } { hi = $1; n++ } END { printf "%d %d %d", n, lo, hi }')
    set -- $sizes
    [ "$1" -eq $((2 * rounds + 2)) ] && [ $(($3 - $2)) -le 1024 ] ||
      { echo "the server took $1 messages of $2 to $3 bytes" >&2; exit 1; }
    kib=$(( $(wc -c < "$dir/priloga-$part.bin") / 1024 ))
    echo "attachment $kib KiB:"
    echo "program ms (min / median / max): $(printf '%s\n' $p | stats)"
    echo "curl ms (min / median / max):    $(printf '%s\n' $c | stats)"
    ratios=$(printf '%s\n' $r | stats)
    echo "ratio program/curl (min / median / max): $ratios over $rounds rounds (goal: median at most 1.30), load $(cut -d' ' -f1-3 /proc/loadavg)"
    median=$(echo "$ratios" | awk -F' / ' '{ print $2 }')
    awk "BEGIN { exit !($median <= 1.30) }" || missed=1
    for x in $r; do table="${table}program/curl $kib $x
  "; done
  done
  printf '%s' "$table" | "$build/benchsupport/zeter_ratio_growth" KiB
  [ $missed -eq 0 ] || { echo "goal missed" >&2; exit 1; }
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac
