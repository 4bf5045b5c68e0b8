#!/usr/bin/env bash
# Runs embedgen in a game's build with the packaged tools: an npm prebuild
# script, an Ant target, the Windows build's pre-build line run without a
# shell (under Wine), and a CI step that checks that the classes are current,
# each naming the folders; then the run and the CI step at a root with
# asconfig.json, as README.md's "In a game's build" gives them. check-readme.py runs the README's
# commands as written; this checks what they must do, failures included. Each must write the classes
# of a game with a folder at <package>/<folder> and one deeper in the tree,
# and stop the build when embedgen refuses a folder.
#   packaging/check-game-build.sh NPM_TGZ LINUX_BIN_DIR WINDOWS_EXE
# LINUX_BIN_DIR holds the Linux archive's embedgen, which Ant and the CI step
# find on PATH. check-packages.sh runs this after it has unpacked the archives.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
npm_tgz=$(absolute "$1")
linux_bin=$(cd "$2" && pwd)
windows_exe=$(absolute "$3")
golden=$source_dir/tests/fixtures/golden/xForest.as
wine_run=$source_dir/cmake/wine-run.sh

work=$(mktemp -d)
wine_used=
cleanup() {
  [ -n "$wine_used" ] && "$wine_run" --stop || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "check-game-build: FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
command -v ant >/dev/null || fail "ant is not installed (apt-get install ant)"

# The game: the sample folder at src/world/forest (package world), and a
# folder deeper in the tree, src/com/studio/levels/cave (package
# com.studio.levels), which needs --source-root src.
folders="src/world/forest src/com/studio/levels/cave"
game() {  # NAME: makes the project, prints its path
  local project=$work/$1
  mkdir -p "$project/src/com/studio/levels/cave"
  cp -r "$source_dir/examples/game/src/world" "$project/src/"
  # The sample's own class is written again by each build, in its line ends.
  rm "$project/src/world/xForest.as"
  cp "$project/src/world/forest/Tree.PNG" "$project/src/com/studio/levels/cave/rock.png"
  cp "$project/src/world/forest/wolf.anm" "$project/src/com/studio/levels/cave/bat.anm"
  echo "$project"
}
forest_class() { echo "$1/src/world/xForest.as"; }
cave_class() { echo "$1/src/com/studio/levels/xCave.as"; }

# Both classes written where the game compiles them: the forest's is the golden
# file (with CR LF from the Windows build), the cave's has the full package.
expect_classes() {  # PROJECT [crlf]
  local expected=$golden
  if [ "${2:-}" = crlf ]; then
    expected=$work/golden-crlf.as
    sed 's/$/\r/' "$golden" >"$expected"
  fi
  cmp "$expected" "$(forest_class "$1")" || fail "$(forest_class "$1") differs from $golden"
  local cave
  cave=$(cave_class "$1")
  [ -f "$cave" ] || fail "no $cave"
  grep -q '^package  *com\.studio\.levels *{' "$cave" && grep -q 'public class xCave ' "$cave" &&
    grep -q '"cave/rock.png"' "$cave" || fail "$cave is not class com.studio.levels.xCave: $(head -n 5 "$cave")"
}

# A run of a build tool: its status, standard output and error, kept apart.
# The command is run as given, without a shell.
run() {  # NAME DIR COMMAND...
  local name=$1 dir=$2 status=0
  shift 2
  (cd "$dir" && exec "$@") >"$work/$name.out" 2>"$work/$name.err" || status=$?
  echo "$status" >"$work/$name.status"
}
status() { cat "$work/$1.status"; }
said() { cat "$work/$1.out" "$work/$1.err"; }
saw() { grep -q -e "$2" "$work/$1.out" "$work/$1.err"; }  # NAME PATTERN: in either stream

step "npm prebuild script"
project=$(game npm)
(cd "$project" && npm init -y >/dev/null &&
  npm install --save-dev --offline --no-audit --no-fund "$npm_tgz" >/dev/null &&
  npm pkg set "scripts.prebuild=embedgen --quiet --source-root src $folders" \
              "scripts.build=echo compiled")
run npm "$project" npm run --silent build
[ "$(status npm)" = 0 ] || fail "npm run build: status $(status npm): $(said npm)"
# --quiet: the build's own output, and a line for each class written.
[ "$(cat "$work/npm.out")" = compiled ] && [ "$(grep -c '^embedgen: "src/.*": written: ' "$work/npm.err")" = 2 ] &&
  [ "$(wc -l <"$work/npm.err")" = 2 ] || fail "npm run build printed: $(said npm)"
expect_classes "$project"
# With the classes current, the build's own output alone.
run npm-current "$project" npm run --silent build
[ "$(status npm-current)" = 0 ] && [ "$(cat "$work/npm-current.out")" = compiled ] && [ ! -s "$work/npm-current.err" ] ||
  fail "npm run build over current classes printed: $(said npm-current)"
# A refused folder stops the build before it compiles; the other folder still
# gets its class, and the refused one keeps the class it had.
cp "$(cave_class "$project")" "$work/cave-before.as"
rm "$(forest_class "$project")"
touch "$project/src/com/studio/levels/cave/a-b.png" "$project/src/com/studio/levels/cave/a_b.png"
run npm-refused "$project" npm run --silent build
[ "$(status npm-refused)" != 0 ] || fail "npm run build went on past a refused folder: $(said npm-refused)"
! grep -q compiled "$work/npm-refused.out" || fail "npm ran the build script after embedgen failed"
grep -q '^embedgen: error: .*a-b\.png' "$work/npm-refused.err" ||
  fail "npm run build did not show embedgen's error: $(said npm-refused)"
cmp "$golden" "$(forest_class "$project")" || fail "the forest's class was not written beside a refused folder"
cmp "$work/cave-before.as" "$(cave_class "$project")" || fail "the refused folder's class file changed"

step "Ant target"
project=$(game ant)
printf '%s\n' $folders >"$project/assets.txt"
cat >"$project/build.xml" <<'EOF'
<project name="game" default="build">
  <target name="assets">
    <exec executable="embedgen" failonerror="true">
      <arg value="--quiet"/>
      <arg value="--source-root"/>
      <arg value="src"/>
      <arg value="@assets.txt"/>
    </exec>
  </target>
  <target name="build" depends="assets">
    <echo message="compiled"/>
  </target>
</project>
EOF
export PATH=$linux_bin:$PATH
# Started from another folder, <exec> still runs in the project's.
run ant "$work" ant -f "$project/build.xml"
[ "$(status ant)" = 0 ] && grep -q 'BUILD SUCCESSFUL' "$work/ant.out" || fail "ant: status $(status ant): $(said ant)"
grep -q '\[echo\] compiled' "$work/ant.out" || fail "ant did not run the build target: $(said ant)"
[ "$(grep -c '\[exec\]' "$work/ant.out")" = 2 ] && [ "$(grep -c '\[exec\] embedgen: "src/.*": written: ' "$work/ant.out")" = 2 ] ||
  fail "embedgen --quiet printed other than a line for each class under Ant: $(said ant)"
expect_classes "$project"
run ant-current "$project" ant
[ "$(status ant-current)" = 0 ] && ! grep -q '\[exec\]' "$work/ant-current.out" || fail "embedgen --quiet printed under Ant with the classes current: $(said ant-current)"
# A folder added below one whose name cannot name a package.
mkdir -p "$project/src/dark-world/forest"
cp "$project/src/world/forest/sky.jpg" "$project/src/dark-world/forest/"
echo src/dark-world/forest >>"$project/assets.txt"
rm "$(forest_class "$project")"
run ant-refused "$project" ant
[ "$(status ant-refused)" != 0 ] && saw ant-refused 'BUILD FAILED' ||
  fail "ant went on past a refused folder: status $(status ant-refused): $(said ant-refused)"
! grep -q '\[echo\] compiled' "$work/ant-refused.out" || fail "ant ran the build target after embedgen failed"
saw ant-refused 'embedgen: error: .*dark-world' || fail "ant did not show embedgen's error: $(said ant-refused)"
[ ! -e "$project/src/dark-world/xForest.as" ] || fail "embedgen wrote a class for a refused folder"
cmp "$golden" "$(forest_class "$project")" || fail "the forest's class was not written beside a refused folder"

step "Pre-build line of the Windows build, without a shell (under Wine)"
project=$(game wine)
# As Notepad saves it: CR LF, backslashes.
printf '%s\r\n' 'src\world\forest' 'src\com\studio\levels\cave' >"$project/assets.txt"
wine_used=1
run wine "$project" "$wine_run" "$windows_exe" --source-root src @assets.txt
[ "$(status wine)" = 0 ] || fail "embedgen.exe --source-root src @assets.txt: status $(status wine): $(said wine)"
# Standard error holds the line after each class alone.
[ "$(grep -c '^embedgen: "src\\[a-z\\]*\\x[A-Z][a-z]*\.as": written: ' "$work/wine.err")" = 2 ] &&
  ! grep -qv '^embedgen: "' "$work/wine.err" || fail "embedgen.exe wrote more than a line a class to standard error: $(said wine)"
[ "$(grep -c '^Hello World!' "$work/wine.out")" = 2 ] || fail "embedgen.exe did not trace two folders: $(said wine)"
expect_classes "$project" crlf
printf '%s\r\n' 'src\dark-world\forest' >>"$project/assets.txt"
mkdir -p "$project/src/dark-world/forest"
cp "$project/src/world/forest/sky.jpg" "$project/src/dark-world/forest/"
run wine-refused "$project" "$wine_run" "$windows_exe" --source-root src @assets.txt
[ "$(status wine-refused)" = 1 ] || fail "embedgen.exe on a refused folder: status $(status wine-refused): $(said wine-refused)"
grep -q '^embedgen: error: .*dark-world' "$work/wine-refused.err" ||
  fail "embedgen.exe did not name the refused folder: $(said wine-refused)"

# The classes the Windows build wrote, CR LF and all, are current for the
# Linux CI step below, as when they are committed from Windows.
step "CI step: embedgen --check --quiet"
run check-crlf "$project" embedgen --check --quiet --source-root src $folders
[ "$(status check-crlf)" = 0 ] && [ ! -s "$work/check-crlf.out" ] && [ ! -s "$work/check-crlf.err" ] ||
  fail "--check on the Windows build's classes: status $(status check-crlf): $(said check-crlf)"
project=$(game ci)
run write "$project" embedgen --quiet --source-root src $folders
[ "$(status write)" = 0 ] || fail "embedgen: status $(status write): $(said write)"
run check "$project" embedgen --check --quiet --source-root src $folders
[ "$(status check)" = 0 ] && [ ! -s "$work/check.out" ] && [ ! -s "$work/check.err" ] ||
  fail "--check on current classes: status $(status check): $(said check)"
# An asset added and a class file removed, neither regenerated: one line for
# each, in the order of the folders, and nothing written.
cp "$project/src/com/studio/levels/cave/rock.png" "$project/src/com/studio/levels/cave/moss.png"
cp "$(cave_class "$project")" "$work/cave-before.as"
rm "$(forest_class "$project")"
run stale "$project" embedgen --check --quiet --source-root src $folders
[ "$(status stale)" = 4 ] && [ ! -s "$work/stale.out" ] || fail "--check on stale classes: status $(status stale): $(said stale)"
expected_lines=(
  'embedgen: error: class file "(.*/)?src/world/xForest\.as" is not up to date: run embedgen --source-root "(.*/)?src" "(.*/)?src/world/forest"'
  'embedgen: error: class file "(.*/)?src/com/studio/levels/xCave\.as" is not up to date: run embedgen --source-root "(.*/)?src" "(.*/)?src/com/studio/levels/cave"'
)
mapfile -t lines <"$work/stale.err"
[ "${#lines[@]}" = 2 ] && [[ ${lines[0]} =~ ^${expected_lines[0]}$ ]] && [[ ${lines[1]} =~ ^${expected_lines[1]}$ ]] ||
  fail "--check on stale classes said: $(said stale)"
[ ! -e "$(forest_class "$project")" ] || fail "--check wrote a class file"
cmp "$work/cave-before.as" "$(cave_class "$project")" || fail "--check changed a class file"
[ -z "$(find "$project" -name '.embedgen-*')" ] || fail "--check left a temporary file"

# The README's recipes at a root with asconfig.json name no folder: the
# classes embedgen made are the list. The same build, its failures included.
step "At the game's root: embedgen --quiet, --check --quiet"
project=$(game root)
cp "$source_dir/examples/game/asconfig.json" "$project/"
run first "$project" embedgen --quiet --source-root src $folders
[ "$(status first)" = 0 ] || fail "embedgen: status $(status first): $(said first)"
run root-current "$project" embedgen --quiet
[ "$(status root-current)" = 0 ] && [ ! -s "$work/root-current.out" ] && [ ! -s "$work/root-current.err" ] ||
  fail "embedgen --quiet at the root over current classes: status $(status root-current): $(said root-current)"
cp "$project/src/com/studio/levels/cave/rock.png" "$project/src/com/studio/levels/cave/moss.png"
cp "$(cave_class "$project")" "$work/cave-before.as"
run root-stale "$project" embedgen --check --quiet
[ "$(status root-stale)" = 4 ] && [ ! -s "$work/root-stale.out" ] &&
  [ "$(cat "$work/root-stale.err")" = 'embedgen: error: class file "src/com/studio/levels/xCave.as" is not up to date: run embedgen --source-root "src" "src/com/studio/levels/cave"' ] ||
  fail "embedgen --check --quiet at the root over a stale class: status $(status root-stale): $(said root-stale)"
cmp "$work/cave-before.as" "$(cave_class "$project")" || fail "--check at the root changed a class file"
# A refused folder fails the build; the other folder still gets its class.
touch "$project/src/com/studio/levels/cave/a-b.png" "$project/src/com/studio/levels/cave/a_b.png"
cp "$project/src/world/forest/sky.jpg" "$project/src/world/forest/moon.jpg"
run root-refused "$project" embedgen --quiet
[ "$(status root-refused)" = 1 ] && grep -q '^embedgen: error: .*a-b\.png' "$work/root-refused.err" &&
  grep -q '^embedgen: "src/world/xForest\.as": written: 3 pictures' "$work/root-refused.err" ||
  fail "embedgen --quiet at the root beside a refused folder: status $(status root-refused): $(said root-refused)"
cmp "$work/cave-before.as" "$(cave_class "$project")" || fail "the refused folder's class file changed"

echo "check-game-build: embedgen works in each build"
