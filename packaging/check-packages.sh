#!/usr/bin/env bash
# Uses every package as a user would: installs the .deb, unpacks the Linux
# and Windows archives, installs the npm package offline into a game project,
# and runs the tool from each on the sample tree (the arm64 one under
# qemu-user, the Windows one under Wine); then runs them in a game's
# build (check-game-build.sh) and runs README.md's commands
# (check-readme.py). No Mac runs here: the macOS
# archives' and the npm package's Mach-O executables are checked as files.
#   packaging/check-packages.sh [PACKAGE_BUILD_DIR [WINDOWS_PACKAGE_BUILD_DIR [MACOS_PACKAGE_BUILD_DIR [LINUX_ARM64_BUILD_DIR [NPM_PACKAGE_BUILD_DIR]]]]]
# Run it after the package, windows-package, macos-package, linux-arm64 and
# npm-package workflows.
# Installing the .deb needs root; as another user that part is skipped (and
# fails where EMBEDGEN_NO_SKIP is set).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
package_dir=$(cd "${1:-$source_dir/build/package}" && pwd)
windows_dir=$(cd "${2:-$source_dir/build/windows-package}" && pwd)
macos_dir=$(cd "${3:-$source_dir/build/macos-package}" && pwd)
arm64_dir=$(cd "${4:-$source_dir/build/linux-arm64}" && pwd)
npm_dir=$(cd "${5:-$source_dir/build/npm-package}" && pwd)
golden=$source_dir/tests/fixtures/golden/xForest.as
wine_run=$source_dir/cmake/wine-run.sh

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$package_dir/CPackConfig.cmake")
deb=$package_dir/embedgen_${version}-1_amd64.deb
tgz=$package_dir/embedgen-${version}-linux-x86_64.tar.gz
npm_tgz=$npm_dir/embedgen-${version}.tgz
zip=$windows_dir/embedgen-${version}-windows-x86_64.zip
arm64_tgz=$arm64_dir/embedgen-${version}-linux-arm64.tar.gz
# No binfmt_misc here: the emulator is named in front of the program.
qemu=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$arm64_dir/CMakeCache.txt")
macos_archs="arm64 x86_64"
macos_min=$(sed -n 's/^EMBEDGEN_MACOS_MIN:STRING=//p' "$macos_dir/CMakeCache.txt" 2>/dev/null || true)
check_macho=$source_dir/packaging/macos/check_macho.py

work=$(mktemp -d)
wine_used=
deb_installed=
cleanup() {
  [ -n "$wine_used" ] && "$wine_run" --stop || true
  [ -n "$deb_installed" ] && dpkg -r embedgen >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "check-packages: FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

macos_tgz() { echo "$macos_dir/embedgen-${version}-macos-$1.tar.gz"; }
for file in "$deb" "$tgz" "$arm64_tgz" "$npm_tgz" "$zip" $(for arch in $macos_archs; do macos_tgz "$arch"; done); do
  [ -f "$file" ] || fail "$file is missing"
  echo "$(stat -c %s "$file") bytes  $file"
done

# The Linux archives and the npm package run on any Linux of their
# architecture: nothing to load.
expect_static() {  # FILE MACHINE (as readelf names it)
  readelf --file-header "$1" | grep -E "^ +Machine: +$2\$" >/dev/null ||
    fail "$1 is not built for $2: $(readelf --file-header "$1" | grep Machine:)"
  ! readelf --program-headers --wide "$1" | grep 'program interpreter' >/dev/null ||
    fail "$1 needs a dynamic loader and shared libraries"
}
x86_64_machine='Advanced Micro Devices X86-64'
arm64_machine=AArch64

# A fresh copy of the sample game, without the forest's class that it comes
# with, which each build then writes in its own line ends; prints the forest
# folder's path.
sample() {
  rm -rf "$work/sample-$1"
  cp -r "$source_dir/examples/game" "$work/sample-$1"
  rm "$work/sample-$1/src/world/xForest.as"
  echo "$work/sample-$1/src/world/forest"
}

# The class written next to the folder must be the golden one, the Windows
# build's with CR LF line ends. Within a kind the class follows the folder's
# listing order, which the file system decides (Wine sorts as NTFS does), so
# the lines of each kind are compared as a set.
canonical() {
  perl -ne 'if (/^ \[Embed|^     gfx\.add/) { push @run, $_ } else { print sort @run; @run = (); print }
            END { print sort @run }' "$1"
}
expect_golden() {  # FOREST_DIR [crlf]
  local class=$1/../xForest.as expected=$golden
  if [ "${2:-}" = crlf ]; then
    expected=$work/golden-crlf.as
    sed 's/$/\r/' "$golden" >"$expected"
  fi
  cmp <(canonical "$expected") <(canonical "$class") || fail "$class differs from $golden"
}

# Runs a command in a folder and keeps what it printed and how it ended:
# "exit N" or "signal NAME", as a shell cannot tell those apart.
capture() {  # NAME DIR COMMAND...
  local name=$1 dir=$2
  shift 2
  (cd "$dir" && perl -MConfig -e '
    my ($out, $err, $end, @command) = @ARGV;
    open(my $how, ">", $end) or die "$end: $!";
    open(STDOUT, ">", $out) or die "$out: $!";
    open(STDERR, ">", $err) or die "$err: $!";
    system { $command[0] } @command;
    print $how $? == -1 ? "not run: $!"
      : $? & 127 ? "signal " . (split " ", $Config{sig_name})[$? & 127]
      : "exit " . ($? >> 8);
  ' "$work/$name.out" "$work/$name.err" "$work/$name.end" "$@")
}
ended() { cat "$work/$1.end"; }

# `embedgen --help` says where README.md is; each package must have it there.
readme=$source_dir/README.md
help=
says() { grep -F "$1" <<<"$help" >/dev/null || fail "embedgen --help does not say \"$1\""; }

step "Debian package"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Architecture|Depends|Section):'
dpkg-deb --field "$deb" Depends | grep -q 'libc6' || fail "the .deb does not depend on the libraries it links"
lintian --fail-on error "$deb"
mkdir "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
help=$("$work/deb/usr/bin/embedgen" --help)
says /usr/share/doc/embedgen/README.md.gz
zcat "$work/deb/usr/share/doc/embedgen/README.md.gz" | cmp - "$readme" ||
  fail "the .deb's /usr/share/doc/embedgen/README.md.gz is not README.md"
if [ "$(id -u)" -eq 0 ]; then
  dpkg -i "$deb"
  deb_installed=1
  forest=$(sample deb)
  capture deb "$forest" /usr/bin/embedgen
  [ "$(ended deb)" = "exit 0" ] || fail "/usr/bin/embedgen: $(ended deb)"
  expect_golden "$forest"
  [ "$(man -w embedgen)" = /usr/share/man/man1/embedgen.1.gz ] || fail "man does not find embedgen(1)"
  # grep reads to the end: with -q it could stop man early, and pipefail
  # would take man's SIGPIPE for a failure.
  man embedgen | grep 'write the asset class' >/dev/null || fail "man embedgen shows another page"
  dpkg -r embedgen
  deb_installed=
  [ ! -e /usr/bin/embedgen ] || fail "dpkg -r left /usr/bin/embedgen"
elif [ -n "${EMBEDGEN_NO_SKIP:-}" ]; then
  fail "installing the .deb needs root"
else
  echo "skipped: installing the .deb needs root"
fi

step "Linux archive"
mkdir "$work/tgz"
tar -xzf "$tgz" -C "$work/tgz"
root=$work/tgz/embedgen-${version}-linux-x86_64
for file in bin/embedgen share/man/man1/embedgen.1 share/doc/embedgen/README.md share/doc/embedgen/LICENSE; do
  [ -f "$root/$file" ] || fail "the .tar.gz has no $file"
done
says "README.md: in share/doc/embedgen from a .tar.gz"
cmp "$root/share/doc/embedgen/README.md" "$readme" || fail "the .tar.gz's share/doc/embedgen/README.md is not README.md"
# Nothing but bin/ and share/ at the top: the archive unpacks into a prefix.
[ "$(ls "$root")" = "$(printf 'bin\nshare')" ] || fail "the .tar.gz holds more than bin/ and share/: $(ls "$root")"
expect_static "$root/bin/embedgen" "$x86_64_machine"
[ "$("$root/bin/embedgen" --version)" = "embedgen $version" ] || fail "bin/embedgen --version is not $version"
forest=$(sample tgz)
capture tgz "$forest" "$root/bin/embedgen"
[ "$(ended tgz)" = "exit 0" ] || fail "bin/embedgen: $(ended tgz)"
expect_golden "$forest"

# The README's install line, into a home of its own: the tool, README.md
# under share/doc and the manual page, which man finds through PATH.
(
  export HOME=$work/home-tgz PATH=$work/home-tgz/.local/bin:$PATH
  unset MANPATH
  mkdir "$HOME" && cd "$HOME"
  mkdir -p ~/.local && tar -xzf "$tgz" -C ~/.local --strip-components=1
  [ "$(command -v embedgen)" = "$HOME/.local/bin/embedgen" ] || fail "the install line gives no embedgen on PATH"
  [ "$(ls ~/.local/bin)" = embedgen ] || fail "the install line puts more than embedgen into ~/.local/bin: $(ls ~/.local/bin)"
  [ -f ~/.local/share/doc/embedgen/README.md ] || fail "the install line leaves README.md out"
  [ "$(man -w embedgen)" = "$HOME/.local/share/man/man1/embedgen.1" ] || fail "man does not find the installed page"
)

step "Linux arm64 archive (under qemu-user)"
# The same files as the x86-64 archive, with the same modes.
listing() { tar -tvzf "$1" | awk '{ sub(/^[^\/]*\/?/, "", $6); if ($6 != "") print $1, $6 }' | sort; }
diff <(listing "$tgz") <(listing "$arm64_tgz") || fail "$arm64_tgz is not laid out as the x86-64 archive"
mkdir "$work/arm64"
tar -xzf "$arm64_tgz" -C "$work/arm64"
arm64_exe=$work/arm64/embedgen-${version}-linux-arm64/bin/embedgen
expect_static "$arm64_exe" "$arm64_machine"
# Linux arm64 kernels use pages of 4, 16 or 64 KiB (qemu here: 4 KiB); a
# segment must start on a boundary of the largest to load on all of them.
for align in $(readelf --program-headers --wide "$arm64_exe" | awk '$1 == "LOAD" { print $NF }'); do
  [ $((align)) -ge 65536 ] || fail "$arm64_exe has a segment aligned to $align bytes, less than a 64 KiB page"
done
[ "$("$qemu" "$arm64_exe" --version)" = "embedgen $version" ] || fail "arm64 bin/embedgen --version is not $version"
forest=$(sample arm64)
capture arm64 "$forest" "$qemu" "$arm64_exe"
[ "$(ended arm64)" = "exit 0" ] || fail "arm64 bin/embedgen: $(ended arm64), $(cat "$work/arm64.err")"
expect_golden "$forest"

step "Windows archive (under Wine)"
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
root=$work/zip/embedgen-${version}-windows-x86_64
for file in embedgen.exe README.md LICENSE; do
  [ -f "$root/$file" ] || fail "the .zip has no $file"
done
cmp "$root/README.md" "$readme" || fail "the .zip's README.md is not README.md"
wine_used=1
forest=$(sample zip)
capture zip "$forest" "$wine_run" "$root/embedgen.exe"
[ "$(ended zip)" = "exit 0" ] || fail "embedgen.exe: $(ended zip)"
expect_golden "$forest" crlf

# The README's steps: Expand-Archive into $HOME (Wine has no PowerShell: the
# archive is unpacked as it would unpack it), that folder put in Path, and
# embedgen run by name from a command prompt in the asset folder.
home=$work/home
mkdir "$home"
(cd "$home" && cmake -E tar xf "$zip")
installed=$home/embedgen-${version}-windows-x86_64
forest=$(sample cmd)
capture cmd "$forest" "$wine_run" cmd /c "set PATH=Z:${installed//\//\\};%PATH%&& embedgen"
[ "$(ended cmd)" = "exit 0" ] || fail "embedgen by name from cmd: $(ended cmd), $(cat "$work/cmd.err")"
expect_golden "$forest" crlf

step "macOS archives (checked as files: no Mac runs them here)"
[ -n "$macos_min" ] || fail "$macos_dir/CMakeCache.txt names no oldest macOS: is it the macos-package build?"
grep -q "macOS $macos_min or later" "$source_dir/README.md" ||
  fail "README.md does not give macOS $macos_min, the oldest the builds ask for"
# The same files as the Linux archive, with the same modes.
for arch in $macos_archs; do
  archive=$(macos_tgz "$arch")
  diff <(listing "$tgz") <(listing "$archive") || fail "$archive is not laid out as the Linux archive"
  mkdir "$work/macos-$arch"
  tar -xzf "$archive" -C "$work/macos-$arch"
  python3 "$check_macho" --arch "$arch" --min-macos "$macos_min" \
    "$work/macos-$arch/embedgen-${version}-macos-$arch/bin/embedgen" || fail "$archive: bin/embedgen"
done

step "npm package, installed offline into the game project"
project=$work/npm-game
cp -r "$source_dir/examples/game" "$project"
(cd "$project" && npm init -y >/dev/null && npm install --offline --no-audit --no-fund "$npm_tgz")
package=$project/node_modules/embedgen
[ "$(node -p "require('$package/package.json').version")" = "$version" ] ||
  fail "package.json does not carry version $version"
# Yarn's Plug'n'Play keeps a package zipped unless it asks otherwise, and no
# system runs an executable from inside a zip.
[ "$(node -p "require('$package/package.json').preferUnplugged")" = true ] ||
  fail "package.json does not ask to be unplugged (preferUnplugged)"
cmp "$root/embedgen.exe" "$package/native/win32-x64/embedgen.exe" ||
  fail "the npm package's embedgen.exe is not the one in the .zip"
[ -x "$project/node_modules/.bin/embedgen" ] || fail "no node_modules/.bin/embedgen"
says "at the top of the npm package"
cmp "$package/README.md" "$readme" || fail "the npm package's README.md is not README.md"

# The build the launcher starts on each platform: the macOS ones are the
# archives' own files, executable and with their signatures intact.
chosen() {  # PLATFORM ARCH
  node -e 'const { nativeFor } = require(process.argv[1]);
    console.log(nativeFor(process.argv[2], process.argv[3]) ?? "none")' "$package/bin/embedgen.js" "$1" "$2"
}
# Windows on ARM runs the x86-64 build emulated; 32-bit ARM Linux has no build.
for choice in "linux x64 linux-x64/embedgen" "linux arm64 linux-arm64/embedgen" \
              "win32 x64 win32-x64/embedgen.exe" "win32 arm64 win32-x64/embedgen.exe" \
              "darwin arm64 darwin-arm64/embedgen" "darwin x64 darwin-x64/embedgen" "linux arm -" "freebsd x64 -"; do
  read -r platform arch native <<<"$choice"
  expected=none
  [ "$native" = - ] || expected=$package/native/$native
  [ "$(chosen "$platform" "$arch")" = "$expected" ] ||
    fail "on $platform $arch the launcher would start $(chosen "$platform" "$arch"), not $expected"
  [ "$native" = - ] || [ "$platform" = win32 ] || [ -x "$expected" ] || fail "$expected is not executable"
done
for arch in $macos_archs; do
  native=$package/native/darwin-${arch/x86_64/x64}/embedgen
  cmp "$work/macos-$arch/embedgen-${version}-macos-$arch/bin/embedgen" "$native" ||
    fail "the npm package's $native is not the one in the macOS archive"
  python3 "$check_macho" --arch "$arch" --min-macos "$macos_min" "$native" || fail "$native"
done
expect_static "$package/native/linux-x64/embedgen" "$x86_64_machine"
cmp "$work/tgz/embedgen-${version}-linux-x86_64/bin/embedgen" "$package/native/linux-x64/embedgen" ||
  fail "the npm package's linux-x64/embedgen is not the one in the Linux archive"
cmp "$work/tgz/embedgen-${version}-linux-x86_64/share/man/man1/embedgen.1" "$package/embedgen.1" ||
  fail "the npm package's manual page is not the one in the Linux archive"
cmp "$arm64_exe" "$package/native/linux-arm64/embedgen" ||
  fail "the npm package's linux-arm64/embedgen is not the one in the arm64 archive"
forest=$project/src/world/forest
capture npx "$forest" npx --offline embedgen
[ "$(ended npx)" = "exit 0" ] || fail "npx embedgen: $(ended npx)"
expect_golden "$forest"
capture native "$forest" "$package/native/linux-x64/embedgen"
cmp "$work/native.out" "$work/npx.out" || fail "npx embedgen changed the trace"
# The arm64 build cannot start through the launcher without binfmt_misc.
capture arm64 "$forest" "$qemu" "$package/native/linux-arm64/embedgen"
[ "$(ended arm64)" = "exit 0" ] && cmp "$work/native.out" "$work/arm64.out" ||
  fail "the npm package's linux-arm64/embedgen: $(ended arm64), or another trace than the x86-64 build's"

# A script in package.json finds the tool in node_modules/.bin.
(cd "$project" && npm pkg set "scripts.assets=cd src/world/forest && embedgen")
rm "$forest/../xForest.as"
capture script "$project" npm run --silent assets
[ "$(ended script)" = "exit 0" ] || fail "npm run assets: $(ended script), $(cat "$work/script.err")"
expect_golden "$forest"
cmp "$work/native.out" "$work/script.out" || fail "npm run assets changed the trace"

# A refused folder: the error and the status come through as the tool gave them.
touch "$forest/a.b.png" "$forest/a_b.png"
capture native "$forest" "$package/native/linux-x64/embedgen"
capture npx "$forest" npx --offline embedgen
[ "$(ended npx)" = "$(ended native)" ] && [ "$(ended native)" != "exit 0" ] ||
  fail "npx embedgen on a refused folder: $(ended npx), the tool: $(ended native)"
cmp "$work/native.err" "$work/npx.err" || fail "npx embedgen changed standard error"
cmp "$work/native.out" "$work/npx.out" || fail "npx embedgen changed the trace"
capture arm64 "$forest" "$qemu" "$package/native/linux-arm64/embedgen"
[ "$(ended arm64)" = "$(ended native)" ] && cmp "$work/native.err" "$work/arm64.err" ||
  fail "the arm64 build on a refused folder: $(ended arm64), $(cat "$work/arm64.err")"

# A working directory that is gone: the tool's own status (errno) comes through.
status_in_gone_folder() {
  mkdir "$work/gone"
  local status=0
  (cd "$work/gone" && rmdir "$work/gone" && exec "$@") >/dev/null 2>&1 || status=$?
  echo "$status"
}
native=$(status_in_gone_folder "$package/native/linux-x64/embedgen")
launcher=$(status_in_gone_folder "$project/node_modules/.bin/embedgen")
[ "$launcher" = "$native" ] && [ "$native" -ne 0 ] ||
  fail "in a removed folder the launcher ended with $launcher, the tool with $native"

# The launcher's own part, with a stand-in for the native tool: arguments,
# working directory, both streams, an exit status, and a signal re-raised.
fake=$work/fake
cp -r "$package" "$fake"
stand_in=$fake/native/linux-x64/embedgen
# Status 3: the class file written, the trace's last line lost.
printf '#!/bin/sh\nprintf "%%s|" "$PWD" "$@"\necho to-stderr >&2\nexit 3\n' >"$stand_in"
capture fake "$forest" node "$fake/bin/embedgen.js" "two words" '"q"' '' '*'
[ "$(cat "$work/fake.out")" = "$forest|two words|\"q\"||*|" ] || fail "arguments or folder changed: $(cat "$work/fake.out")"
[ "$(cat "$work/fake.err")" = to-stderr ] && [ "$(ended fake)" = "exit 3" ] ||
  fail "launcher: $(ended fake), stderr $(cat "$work/fake.err")"
for signal in TERM INT; do
  printf '#!/bin/sh\nkill -s %s $$\n' "$signal" >"$stand_in"
  capture fake "$forest" node "$fake/bin/embedgen.js"
  [ "$(ended fake)" = "signal $signal" ] || fail "a tool killed by SIG$signal: launcher $(ended fake)"
done
# Raised on Node itself, SIGUSR1 would start its debugger, not end it: the
# launcher exits as a shell reports the signal, by the system's number for it.
printf '#!/bin/sh\nkill -s USR1 $$\n' >"$stand_in"
capture fake "$forest" node "$fake/bin/embedgen.js"
usr1_status=$(node -p '128 + require("os").constants.signals.SIGUSR1')
[ "$(ended fake)" = "exit $usr1_status" ] && [ ! -s "$work/fake.err" ] ||
  fail "a tool killed by SIGUSR1: launcher $(ended fake), stderr $(cat "$work/fake.err")"

# A signal sent to the launcher alone (a build tool stopping it) reaches the
# tool; a stand-in that is never told ends by itself, and the check fails.
printf '#!/bin/sh\necho "$PPID $$" >"%s.tmp" && mv "%s.tmp" "%s"\nexec sleep 60\n' \
  "$work/started" "$work/started" "$work/started" >"$stand_in"
capture relay "$forest" node "$fake/bin/embedgen.js" &
relay=$!
until [ -e "$work/started" ]; do
  kill -0 "$relay" 2>/dev/null || fail "the launcher ended before the tool started: $(ended relay)"
  sleep 0.1
done
read -r launcher_pid tool_pid <"$work/started"
kill -TERM "$launcher_pid"
wait "$relay"
[ "$(ended relay)" = "signal TERM" ] || fail "SIGTERM to the launcher: $(ended relay)"
! kill -0 "$tool_pid" 2>/dev/null || fail "SIGTERM to the launcher did not reach the tool"

# A platform without a build gets an error that names it.
echo "Object.defineProperty(process, 'platform', { value: 'freebsd' });" >"$work/freebsd.js"
capture other "$forest" node --require "$work/freebsd.js" "$package/bin/embedgen.js"
[ "$(ended other)" = "exit 1" ] && grep -q 'freebsd-x64' "$work/other.err" ||
  fail "unsupported platform: $(ended other), $(cat "$work/other.err")"

# The packages in a game's build: npm, Ant, the Windows build's pre-build
# line and a CI check, as README.md gives them.
"$source_dir/packaging/check-game-build.sh" "$npm_tgz" \
  "$work/tgz/embedgen-${version}-linux-x86_64/bin" "$work/zip/embedgen-${version}-windows-x86_64/embedgen.exe"

# Every command of README.md, as written, on a fresh copy of the tree.
step "README.md's commands"
python3 "$source_dir/packaging/check-readme.py" "$package_dir" "$npm_dir"

echo "check-packages: all packages work"
