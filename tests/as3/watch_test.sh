#!/usr/bin/env bash
# embedgen --watch beside the compiler's own watch, as a game's developer runs
# them (README.md): Apache Royale's `mxmlc --watch` keeps a SWF built from a
# small game whose asset folder embedgen keeps a class for. A picture added to
# the folder must reach the SWF that the compiler's watch builds again,
# bound to its own embed class, with no restart of either. Exits 77 (skipped)
# when a tool is missing, or fails then when EMBEDGEN_NO_SKIP is set (as in CI).
#
#   watch_test.sh EMBEDGEN ROYALE_JS_DIR
set -uo pipefail
# Java opens file names beyond ASCII only in a UTF-8 locale.
export LC_ALL=C.UTF-8

embedgen=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
royale=$(cd "$2" 2>/dev/null && pwd)/royale-asjs
here=$(cd "$(dirname "$0")" && pwd)
repo=$here/../..
symbols=$here/swf_symbols.py

missing=()
command -v java >/dev/null || missing+=("java")
command -v python3 >/dev/null || missing+=("python3")
[ -x "$royale/bin/mxmlc" ] || missing+=("the SWF compiler at $royale (tests/as3/install-compiler.sh)")
if [ ${#missing[@]} -ne 0 ]; then
  if [ -n "${EMBEDGEN_NO_SKIP:-}" ]; then
    echo "FAIL: missing ${missing[*]}"
    exit 1
  fi
  echo "SKIPPED: missing ${missing[*]}"
  exit 77
fi

# Bounds that only end a hung run: a loaded machine takes its time, and
# nothing here is timed.
first_build_limit=300
change_limit=180

work=$(mktemp -d)
watches=()
# Each watch leads a session of its own (mxmlc is a script that starts
# Java), so that one kill ends it whole, on every way out.
stop_watches() {
  local pid
  for pid in "${watches[@]}"; do
    kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null
  done
  for pid in "${watches[@]}"; do wait "$pid" 2>/dev/null; done
  watches=()
}
trap 'stop_watches; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "FAIL: $*"
  for log in compc.log embedgen.err mxmlc.out; do
    [ -e "$work/$log" ] && { echo "--- $log"; cat "$work/$log"; }
  done
  exit 1
}

# Polls until the command succeeds, for up to $1 seconds; a watch that
# ends meanwhile fails the test at once.
wait_until() {
  local limit=$1 start=$SECONDS pid
  shift
  until "$@"; do
    for pid in "${watches[@]}"; do
      kill -0 "$pid" 2>/dev/null || fail "a watch ended (process $pid), waiting for: $*"
    done
    [ $((SECONDS - start)) -lt "$limit" ] || return 1
    sleep 0.2
  done
}

rounds_ended() { [ "$(grep -c '^embedgen: watch: end$' "$work/embedgen.err")" -ge "$1" ]; }
swfs_written() { [ "$(grep -c ' bytes written to ' "$work/mxmlc.out")" -ge "$1" ]; }
compiler_watching() { [ "$(grep -c '^Watching for file changes' "$work/mxmlc.out")" -ge "$1" ]; }

# The game: a main class that hands the asset folder's class a loader, the
# loader stub of tests/as3/project, and the asset base classes and player
# declarations of tests/swf (the compiler's player library has no display
# classes).
src=$work/src
mkdir -p "$src/world"
cp -r "$repo/examples/game/src/world/forest" "$src/world/forest"
cp "$here/project/gfxLoad.as" "$src/"
cp -r "$repo/tests/swf/game/mx" "$src/"
cat >"$src/Main.as" <<'EOF'
package {
import flash.display.Sprite;
import world.xForest;
public class Main extends Sprite {
  public function Main() { xForest.initData(new gfxLoad()); }
}
}
EOF
builtins=$royale/frameworks/libs/player/11.7/playerglobal.swc
"$royale/bin/compc" -source-path="$repo/tests/swf/player" -include-sources="$repo/tests/swf/player" \
  -external-library-path="$builtins" -output="$work/player.swc" >"$work/compc.log" 2>&1 ||
  fail "compc could not build the player declarations"

# The class is there before the compiler's watch starts, as in a game that
# has one; embedgen's watch finds it up to date in its first round.
(cd "$src/world/forest" && "$embedgen" >/dev/null 2>"$work/embedgen.err") || fail "embedgen refused the forest"

cd "$work" || exit 1
setsid "$embedgen" --watch --quiet src/world/forest >/dev/null 2>"$work/embedgen.err" </dev/null &
embedgen_pid=$!
watches+=("$embedgen_pid")
# --debug=true as a developer builds while working.
setsid "$royale/bin/mxmlc" --watch --debug=true -source-path="$src" -external-library-path="$builtins" \
  -external-library-path="$work/player.swc" -output="$work/game.swf" "$src/Main.as" \
  >"$work/mxmlc.out" 2>&1 </dev/null &
mxmlc_pid=$!
watches+=("$mxmlc_pid")

wait_until "$first_build_limit" rounds_ended 1 || fail "embedgen's watch did not end its first round within ${first_build_limit}s"
wait_until "$first_build_limit" compiler_watching 1 ||
  fail "mxmlc's watch did not finish its first build within ${first_build_limit}s"
swfs_written 1 || fail "mxmlc's first build wrote no SWF"

# The compiler names each embedded asset's class after its file, dots as
# '_', then '$' and a hash; the first build shows the forest's two pictures so,
# each bound to a bitmap of its size (16x16): the pattern that the new
# picture's class must follow.
first=$(python3 "$symbols" "$work/game.swf") || fail "the first SWF cannot be read"
for picture in 'Tree_PNG' 'sky_jpg'; do
  grep -q "^$picture"'\$[^ ]* bitmap 16x16$' <<<"$first" ||
    fail "the first SWF binds no class $picture\$... to a 16x16 bitmap; its classes:"$'\n'"$first"
done
grep -q '^Hero_PNG\$' <<<"$first" && fail "the first SWF already holds Hero.PNG"

# A picture added: 5x3, a size that no picture of the forest has.
rounds=$(grep -c '^embedgen: watch: end$' "$work/embedgen.err")
builds=$(grep -c ' bytes written to ' "$work/mxmlc.out")
cp "$repo/tests/fixtures/mixed/Hero.PNG" "$src/world/forest/Hero.PNG"

class_has_hero() { grep -q '"forest/Hero.PNG"' "$src/world/xForest.as"; }
wait_until "$change_limit" rounds_ended $((rounds + 1)) ||
  fail "embedgen's watch did not see the new picture within ${change_limit}s"
wait_until "$change_limit" class_has_hero ||
  fail "embedgen's watch did not add Hero.PNG to the class within ${change_limit}s"
if grep -E '^embedgen: (error|warning)' "$work/embedgen.err"; then fail "embedgen's watch complained"; fi

# The compiler may build more than once for one change (each event it sees);
# the test waits for a build whose SWF holds the new picture.
latest=
rebuilt_with_hero() {
  swfs_written $((builds + 1)) || return 1
  latest=$(python3 "$symbols" "$work/game.swf" 2>&1) || return 1
  grep -q '^Hero_PNG\$[^ ]* bitmap 5x3$' <<<"$latest"
}
if ! wait_until "$change_limit" rebuilt_with_hero; then
  written=$(($(grep -c ' bytes written to ' "$work/mxmlc.out") - builds))
  fail "mxmlc's watch wrote the SWF $written time(s) after the class changed, and its last SWF binds" \
    "no class Hero_PNG\$... to a 5x3 bitmap; its classes:"$'\n'"$latest"
fi
# The pictures that were there stay, bound to the classes of the first build.
for line in $(grep -E '^(Tree_PNG|sky_jpg)\$' <<<"$first" | cut -d' ' -f1); do
  grep -q -F "$line bitmap 16x16" <<<"$latest" || fail "the rebuilt SWF lost $line; its classes:"$'\n'"$latest"
done
kill -0 "$embedgen_pid" && kill -0 "$mxmlc_pid" || fail "a watch ended"
echo "ok: a picture added beside both watches reached the SWF that mxmlc's watch rebuilt:"
grep '^Hero_PNG' <<<"$latest"
