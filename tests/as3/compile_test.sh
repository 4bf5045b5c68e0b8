#!/usr/bin/env bash
# Compiles the classes that embedgen writes with a real ActionScript 3
# compiler (Apache Royale's asjsc), which parses and type-checks them and
# resolves every [Embed] source. Exits 77 (skipped) when the compiler is not
# installed, or fails then when EMBEDGEN_NO_SKIP is set (as in CI).
#
#   compile_test.sh EMBEDGEN ROYALE_JS_DIR
#
# With EMBEDGEN_WINDOWS_EXE naming the Windows build (build/windows/embedgen.exe),
# a class that it writes under Wine is compiled too.
set -uo pipefail
# Java opens file names beyond ASCII only in a UTF-8 locale.
export LC_ALL=C.UTF-8

embedgen=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
royale=$2/royale-asjs
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../../examples/game/src/world/forest

if [ ! -x "$royale/js/bin/asjsc" ] || ! command -v java >/dev/null; then
  echo "SKIPPED: no ActionScript compiler at $royale (see tests/as3/install-compiler.sh)"
  [ -n "${EMBEDGEN_NO_SKIP:-}" ] && exit 1
  exit 77
fi

wine_run=$here/../../cmake/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX=$work/wine  # a prefix of its own, whose server it may stop
src=$work/src
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs embedgen in src/$1, which must succeed.
generate() {
  (cd "$src/$1" && "$embedgen" >/dev/null) || fail "embedgen refused $1"
}

# Compiles $1.as in src; $2 is "pass", or "fail" with an error line matching $3.
compile() {
  local log=$work/$1.log
  (cd "$src" && ROYALE_HOME=$royale "$royale/js/bin/asjsc" -debug=true -source-path=. \
    -js-output="$work/out-$1" "$1.as") >"$log" 2>&1
  local status=$?
  if [ "$2" = pass ]; then
    if [ $status -ne 0 ] || ! grep -q "successfully compiled" "$log"; then
      fail "$1.as did not compile:"; grep -E "Error|error" "$log" | head -20
    fi
  elif [ $status -eq 0 ] || ! grep -q "Error" "$log"; then
    fail "$1.as compiled, but should not have"
  elif ! grep -q -- "$3" "$log"; then
    fail "$1.as failed for another reason than '$3':"; cat "$log"
  fi
}

mkdir -p "$src"
cp "$here/project/gfxLoad.as" "$here/project/Main.as" "$src/"

# The example tree.
mkdir -p "$src/world"
cp -r "$examples" "$src/world/forest"
generate world/forest

# An empty folder, and a folder whose parent is src (no package).
mkdir -p "$src/world/empty" "$src/items"
cp "$examples/sky.jpg" "$src/items/sword.jpg"
generate world/empty
generate items

# The package from the source root: the path below it, dotted, for a folder
# deep in the tree (named from above src), none for a folder right below it
# (named from the root itself, as ".").
mkdir -p "$src/org/flixel/data" "$src/hud"
cp "$examples/Tree.PNG" "$examples/leaves.xms" "$src/org/flixel/data/"
cp "$examples/sky.jpg" "$src/hud/"
(cd "$work" && "$embedgen" --source-root src src/org/flixel/data >/dev/null) || fail "embedgen refused org/flixel/data"
(cd "$src" && "$embedgen" -s . hud >/dev/null) || fail "embedgen refused hud below the root ."

# Every kind, with names as they come: upper-case extensions, several dots,
# a leading digit, non-ASCII letters, an unrelated file and a sub-folder.
mixed=$src/level/mixed
mkdir -p "$mixed/maps.xms"
for name in Hero.PNG 3d_box.png "Äpfel.png" tree.v2.png; do cp "$examples/Tree.PNG" "$mixed/$name"; done
cp "$examples/sky.jpg" "$mixed/photo.final.JPG"
for name in tiles.XMS hero.walk.xma boss.final.ANM "Ölfass.anm" readme.txt; do echo x >"$mixed/$name"; done
generate level/mixed

# Names as real asset folders hold them; each gives a variable name with '_'
# where an identifier cannot hold a character, and the file name unchanged.
icons=$src/ui/icons
mkdir -p "$icons"
for name in Icon-App-20x20@1x.png Icon-App-29x29@2x-1.png "tree (1).png" $'a\u00a0b.png' "star★.png" \
  "it's.png" "c·d.png" "e×f.png" "😀.png" "Ωmega.png" $'e\u0301t\u00e9.PNG' "ǅx.png" "ⅻ.png" "a‿b.png" \
  "x٣.png" "𝒜b.png" "Ⱟx.png" "%20.png"; do
  cp "$examples/Tree.PNG" "$icons/$name"
done
cp "$examples/sky.jpg" "$icons/森.jpg"
for name in "my tree.xms" hero-walk.xma "+plus,comma;semi=eq!&amp#~.anm" "[x]{y}.anm"; do echo x >"$icons/$name"; done
generate ui/icons

# A folder named by a texture packer: the class name made as the variable
# names are (xAtlas_2x), the [Embed] source through the folder's real name.
mkdir -p "$src/ui/atlas@2x"
cp "$examples/Tree.PNG" "$src/ui/atlas@2x/hero.png"
generate "ui/atlas@2x"

# Letters beyond U+FFFF, many of them: the compiler reads the file in blocks
# and fails on an identifier character whose two UTF-16 halves fall into two
# blocks, so a class long enough to span blocks must not hold one in a name.
kanji=$src/ui/kanji
mkdir -p "$kanji"
for i in $(seq 10 69); do echo x >"$kanji/$(printf '\U00020BB7%.0s' $(seq 60))$i.xms"; done
generate ui/kanji
# A folder so named gives its class name by the same rule: x狼_, not x狼𠮷.
mkdir -p "$src/ui/狼𠮷"
cp "$examples/Tree.PNG" "$src/ui/狼𠮷/wolf.png"
generate "ui/狼𠮷"
[ -f "$src/ui/x狼_.as" ] || fail "the class of ui/狼𠮷 is not x狼_: $(ls "$src/ui")"

# A class written by the Windows build, run under Wine, from a folder with
# non-ASCII names: the bytes of the class must be UTF-8 as on Linux.
if [ -n "${EMBEDGEN_WINDOWS_EXE:-}" ]; then
  windows=$src/win/wörld
  mkdir -p "$windows"
  for name in Äpfel.png été.png 森.png tree-01.png; do cp "$examples/Tree.PNG" "$windows/$name"; done
  echo x >"$windows/日本.xma"
  "$wine_run" --start
  if ! (cd "$windows" && "$wine_run" "$EMBEDGEN_WINDOWS_EXE" >/dev/null 2>"$work/windows.err"); then
    fail "the Windows build refused win/wörld:"; cat "$work/windows.err"
  fi
  "$wine_run" --stop
  echo 'package { import win.xWörld; public class WindowsMain { public function WindowsMain() { xWörld.initData(new gfxLoad()); } } }' >"$src/WindowsMain.as"
  compile WindowsMain pass
fi

compile Main pass

# Reserved words as package names, both ways: embedgen refuses every word the
# language reserves, and the compiler rejects the class it would have written
# for every word but those it happens to take; the contextual words that
# embedgen accepts compile. One compilation checks them all: errors name their file.
reserved="as break case catch class const continue default delete do else extends false finally for
  function if implements import in instanceof interface internal is native new null package private
  protected public return super switch this throw to true try typeof use var void while with include
  abstract boolean byte cast char debugger double enum export final float goto intrinsic long prototype
  short synchronized throws transient type virtual volatile"
compiler_takes=" default native to include abstract boolean byte cast char debugger double enum export
  final float intrinsic long prototype short synchronized throws transient type virtual volatile "
compiler_takes=" $(echo $compiler_takes) "
contextual="each get set namespace dynamic override static"
rm -rf "$src/world/xForest.as" "$src/world/forest" "$src/level" "$src/ui" "$src/items" "$src/xItems.as" "$src/Main.as" \
  "$src/win" "$src/WindowsMain.as" "$src/org" "$src/hud" "$src/xHud.as"
mkdir -p "$src/okpackage/forest"
cp "$examples/Tree.PNG" "$src/okpackage/forest/Tree.PNG"
generate okpackage/forest
{
  echo "package {"
  for word in $reserved $contextual; do echo "import $word.xForest_$word;"; done
  echo "public class Words { public function Words() {"
  for word in $reserved $contextual; do echo "xForest_$word.initData(new gfxLoad());"; done
  echo "} } }"
} >"$src/Words.as"
for word in $reserved $contextual; do
  mkdir -p "$src/$word/forest"
  cp "$examples/Tree.PNG" "$src/$word/forest/Tree.PNG"
  (cd "$src/$word/forest" && "$embedgen" >/dev/null 2>"$work/err")
  refused=$?
  case " $contextual " in
    *" $word "*) [ $refused -eq 0 ] || fail "embedgen refused package $word" ;;
    *) [ $refused -ne 0 ] && grep -q "reserved word" "$work/err" || fail "embedgen accepted package $word" ;;
  esac
  sed -e "s/^package  okpackage {/package  $word {/" -e "s/class xForest/class xForest_$word/" \
    "$src/okpackage/xForest.as" >"$src/$word/xForest_$word.as"
done
compile Words fail "Error"
for word in $reserved $contextual; do
  if grep -q "/$word/xForest_$word.as.*Error" "$work/Words.log"; then
    case " $contextual $compiler_takes " in *" $word "*) fail "the compiler rejected package $word" ;; esac
  else
    case " $contextual $compiler_takes " in *" $word "*) ;; *) fail "the compiler took package $word" ;; esac
  fi
done

# The same words after a dot in a package from --source-root. There the
# compiler takes most of them, but the language reserves them all, so embedgen
# refuses them wherever they stand, writing nothing; the contextual words it
# takes there compile.
dotted_imports="" dotted_calls=""
for word in $reserved $contextual; do
  for pkg in "org.$word" "a.$word.b"; do
    below=${pkg//.//}
    mkdir -p "$src/$below/forest"
    cp "$examples/Tree.PNG" "$src/$below/forest/Tree.PNG"
    (cd "$work" && "$embedgen" --source-root src "src/$below/forest" >/dev/null 2>"$work/err")
    refused=$?
    case " $contextual " in
      *" $word "*)
        [ $refused -eq 0 ] || fail "embedgen refused package $pkg"
        dotted_imports+="import $pkg.xForest; " dotted_calls+="$pkg.xForest.initData(new gfxLoad()); " ;;
      *)
        [ $refused -eq 1 ] && grep -q "reserved word" "$work/err" || fail "embedgen accepted package $pkg"
        [ -e "$src/$below/xForest.as" ] && fail "embedgen refused package $pkg, but wrote its class" ;;
    esac
  done
done
echo "package { $dotted_imports public class Dotted { public function Dotted() { $dotted_calls } } }" >"$src/Dotted.as"
compile Dotted pass

rm -rf "$src/okpackage" "$src/Words.as" "$src/Dotted.as" "$src/org" "$src/a"
for word in $reserved $contextual; do rm -rf "${src:?}/$word"; done

# The other side: a name that embedgen refuses would not have compiled. The
# class it would have written for "caf\xe9.png" (Latin-1, not UTF-8, as names
# from old archives come) is the one it writes for "cafe.png" with the name put back.
mkdir -p "$src/world/forest"
cp "$examples/Tree.PNG" "$src/world/forest/caf"$'\xe9'".png"
if (cd "$src/world/forest" && "$embedgen" >/dev/null 2>&1); then fail "embedgen accepted 'caf\xe9.png'"; fi
mv "$src/world/forest/caf"$'\xe9'".png" "$src/world/forest/cafe.png"
generate world/forest
mv "$src/world/forest/cafe.png" "$src/world/forest/caf"$'\xe9'".png"
sed -i 's/"forest\/cafe.png"/"forest\/caf\xe9.png"/; s/"cafe.png"/"caf\xe9.png"/' "$src/world/xForest.as"
grep -q $'caf\xe9.png' "$src/world/xForest.as" || fail "could not build the refused class"
cp "$here/project/Refused.as" "$src/"
compile Refused fail "Could not find Embed source"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all generated classes compiled; the refused names did not"
