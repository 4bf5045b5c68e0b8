#!/usr/bin/env bash
# Runs run.mjs: the classes that embedgen writes, compiled into a SWF game and
# played in the Ruffle player in headless Chromium, hand the game every asset.
# Exits 77 (skipped) when a tool is missing, unless EMBEDGEN_NO_SKIP is set
# (as in CI), where a missing tool fails the test.
#
#   run_test.sh EMBEDGEN ROYALE_JS_DIR PACKAGES_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
royale=$2/royale-asjs
chromium=${CHROMIUM:-$(command -v chromium || true)}

missing=()
command -v node >/dev/null || missing+=("node")
command -v java >/dev/null || missing+=("java")
[ -x "$royale/bin/mxmlc" ] || missing+=("the SWF compiler at $royale (tests/as3/install-compiler.sh)")
[ -d "$3/node_modules/@ruffle-rs/ruffle" ] && [ -d "$3/node_modules/playwright-core" ] ||
  missing+=("the player packages in $3 (tests/swf/install-player.sh)")
[ -n "$chromium" ] && [ -x "$chromium" ] || missing+=("chromium")
if [ ${#missing[@]} -ne 0 ]; then
  if [ -n "${EMBEDGEN_NO_SKIP:-}" ]; then
    echo "FAIL: missing ${missing[*]}"
    exit 1
  fi
  echo "SKIPPED: missing ${missing[*]}"
  exit 77
fi
exec node "$here/run.mjs" "$1" "$royale" "$3" "$chromium"
