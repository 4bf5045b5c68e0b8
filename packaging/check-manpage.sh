#!/bin/sh
# The manual page must render without a single warning from man and groff.
#   check-manpage.sh PAGE
page=$1
if ! command -v man >/dev/null; then
  echo "man is not installed"
  [ -n "$EMBEDGEN_NO_SKIP" ] && exit 1
  exit 77
fi
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
status=$?
if [ $status -ne 0 ] || [ -n "$warnings" ]; then
  printf 'man --warnings -l %s: status %s\n%s\n' "$page" "$status" "$warnings"
  exit 1
fi
