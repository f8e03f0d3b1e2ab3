#!/bin/sh
# check_loaded_libraries.sh PROGRAM [+NAME | -NAME]...
# The shared libraries PROGRAM loads at its start: each +NAME must be among them, no
# -NAME may be (NAME is the start of the file name, as libQt6Widgets).
set -eu
program=$1
shift
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ -z "$needed" ]; then
    echo "$program: no shared library listed" >&2
    exit 1
fi
status=0
for want in "$@"; do
    name=${want#?}
    if printf '%s\n' "$needed" | grep -q "^$name\\."; then found=1; else found=0; fi
    case $want in
        +*) [ $found = 1 ] || { echo "$program does not load $name" >&2; status=1; } ;;
        -*) [ $found = 0 ] || { echo "$program loads $name" >&2; status=1; } ;;
    esac
done
[ $status = 0 ] || printf 'it loads:\n%s\n' "$needed" >&2
exit $status
