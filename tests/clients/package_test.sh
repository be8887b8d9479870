#!/usr/bin/env bash
# Installs the engine as a user would: `cmake --install` into a scratch prefix,
# then the Debian package built by CPack unpacked into a scratch root, whose
# zelk is run through one UCI dialogue. Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. cmake --install lays out bin/ and the manual page.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for f in bin/zelk bin/zelk-uci bin/zelk-tool; do
    [ -x "$scratch/prefix/$f" ] || fail "cmake --install did not install $f"
done
for f in zelk.6 zelk-uci.6; do
    [ -f "$scratch/prefix/share/man/man6/$f" ] || fail "cmake --install did not install share/man/man6/$f"
done

# 2. CPack makes exactly one package, named zelk_<version>_<arch>.deb.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "zelk_${version}_${arch}.deb" ] || fail "package named $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = zelk ] || fail "package name is not zelk"

# 3. The unpacked package holds the engine, the tool and the manual page.
dpkg -x "$deb" "$scratch/root"
zelk="$scratch/root/usr/bin/zelk"
[ -x "$zelk" ] || fail "package has no usr/bin/zelk"
[ -x "$scratch/root/usr/bin/zelk-tool" ] || fail "package has no usr/bin/zelk-tool"
[ -x "$scratch/root/usr/bin/zelk-uci" ] || fail "package has no usr/bin/zelk-uci"
man_page="$scratch/root/usr/share/man/man6/zelk.6"
for page in "$man_page" "$scratch/root/usr/share/man/man6/zelk-uci.6"; do
    [ -f "$page" ] || fail "package has no ${page#"$scratch/root/"}"
    if command -v groff >/dev/null; then
        warnings=$(groff -man -Tutf8 -z -wall "$page" 2>&1)
        [ -z "$warnings" ] || fail "manual page warnings: $warnings"
    fi
done

# 4. One dialogue with the installed engine: exact replies, status 0.
set +e
reply=$(printf 'uci\nisready\nquit\n' | timeout 20 "$zelk")
status=$?
set -e
[ $status -eq 0 ] || fail "installed zelk exited with status $status"
expected=$'id name ZELK '"$version"$' QO\nid author Ardel Quimbrix\nuciok\nreadyok'
[ "$reply" = "$expected" ] || fail "installed zelk answered:
$reply
expected:
$expected"

# 4b. The installed standard front end: a game line without isready.
set +e
reply=$(printf 'uci\nposition fen 8/P7/8/8/8/8/8/K6k w - - 0 1\ngo\n' | timeout 20 "$scratch/root/usr/bin/zelk-uci")
status=$?
set -e
[ $status -eq 0 ] || fail "installed zelk-uci exited with status $status"
case "$reply" in
*$'\nbestmove a7a8q') ;;
*) fail "installed zelk-uci answered:
$reply" ;;
esac

# 5. The manual page names the same release as the package and the id line.
grep -q "^\.TH ZELK 6 .*\"ZELK $version\"" "$man_page" || fail "manual page .TH does not name ZELK $version"
echo "package $(basename "$deb") installs and answers"
