#!/usr/bin/env bash
# Installs the engine as a user would: `cmake --install` into a scratch prefix,
# then the Debian package built by CPack unpacked into a scratch root, whose
# zelk is run through one UCI dialogue. Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# expect_files ROOT WHAT: the programs, pages and documents below ROOT.
expect_files() {
    local f
    for f in "${programs[@]}"; do
        [ -x "$1/$f" ] || fail "$2 has no $f"
    done
    for f in "${pages[@]}" "${docs[@]}"; do
        [ -f "$1/$f" ] || fail "$2 has no $f"
    done
}

programs=(games/zelk games/zelk-uci games/zelk-tool)
pages=(share/man/man6/zelk.6.gz share/man/man6/zelk-uci.6.gz share/man/man6/zelk-tool.6.gz)
docs=(share/doc/zelk/copyright share/doc/zelk/changelog.gz)

# 1. cmake --install lays out games/, the manual pages and the documents.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
expect_files "$scratch/prefix" "the cmake --install prefix"

# 2. CPack makes exactly one package, named zelk_<version>_<arch>.deb. Its
#    Debian generator needs file and dpkg-shlibdeps: without them the rest is
#    skipped (status 77, which ctest reports as a skip).
missing=()
command -v file >/dev/null || missing+=(file)
command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIP: cmake --install checked; the Debian package needs the packages ${missing[*]}"
    exit 77
fi
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "zelk_${version}_${arch}.deb" ] || fail "package named $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = zelk ] || fail "package name is not zelk"

# 3. The unpacked package holds the programs, the gzipped manual pages (each
#    read without a warning) and the documents, in section games.
dpkg -x "$deb" "$scratch/root"
expect_files "$scratch/root/usr" "the package's usr/"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "package section is not games"
[[ "$(dpkg-deb -f "$deb" Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "maintainer has no address"
for f in "${pages[@]}"; do
    gzip -t "$scratch/root/usr/$f" || fail "usr/$f is not gzipped"
    if command -v groff >/dev/null; then
        warnings=$(gzip -dc "$scratch/root/usr/$f" | groff -man -Tutf8 -z -wall 2>&1)
        [ -z "$warnings" ] || fail "manual page usr/$f warnings: $warnings"
    fi
done
zelk="$scratch/root/usr/games/zelk"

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
reply=$(printf 'uci\nposition fen 8/P7/8/8/8/8/8/K6k w - - 0 1\ngo\n' | timeout 20 "$scratch/root/usr/games/zelk-uci")
status=$?
set -e
[ $status -eq 0 ] || fail "installed zelk-uci exited with status $status"
case "$reply" in
*$'\nbestmove a7a8q ponder h1g1') ;;
*) fail "installed zelk-uci answered:
$reply" ;;
esac

# 5. The manual pages and the changelog's newest entry name the same release
#    as the package and the id line.
for f in "${pages[@]}"; do
    gzip -dc "$scratch/root/usr/$f" | grep -q "^\.TH ZELK[-A-Z]* 6 .*\"ZELK $version\"" ||
        fail "manual page usr/$f .TH does not name ZELK $version"
done
gzip -dc "$scratch/root/usr/share/doc/zelk/changelog.gz" | head -n 1 | grep -q "^zelk ($version) " ||
    fail "the changelog's newest entry is not $version"
echo "package $(basename "$deb") installs and answers"
