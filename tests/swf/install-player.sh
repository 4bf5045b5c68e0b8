#!/usr/bin/env bash
# Installs the pinned player, browser driver and image reader (package-lock.json)
# from the npm registry into a folder of the build, never globally. A failed
# install leaves the swf test skipped, except in CI, where the test then fails.
#   install-player.sh DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
mkdir -p "$dir"
# npm ci wipes node_modules, so it runs only when the lock file changed.
if [ -d "$dir/node_modules" ] && cmp -s "$here/package-lock.json" "$dir/package-lock.json"; then exit 0; fi
if ! command -v npm >/dev/null; then
  echo "npm not found: the swf test will be skipped"
  exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$dir/"
(cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) ||
  echo "could not install the packages of tests/swf/package-lock.json: the swf test will be skipped"
exit 0
