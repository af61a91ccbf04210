#!/usr/bin/env bash
# Checks the built package: unpacked into a throw-away root, its recoverer-cli
# prints its version and recovers the demo card; its desktop entries validate;
# no file is writable by others; no program carries an RPATH; lintian where
# it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(ls dist/brindle-recovery_*.deb | head -n 1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Section|Depends):'
dpkg -x "$deb" "$root"
# Opened at run time, so only the explicit dependency brings it.
dpkg-deb -f "$deb" Depends | grep -q 'libheif1 (>= ' || fail "the package does not depend on libheif1"

for p in recoverer recoverer-cli unwinder; do
  [ -x "$root/usr/bin/$p" ] || fail "missing /usr/bin/$p"
done
[ -f "$root/usr/share/man/man1/recoverer-cli.1.gz" ] || [ -f "$root/usr/share/man/man1/recoverer-cli.1" ] \
  || fail "missing man page"
[ -f "$root/usr/share/doc/brindle-recovery/copyright" ] || fail "missing copyright file"

"$root/usr/bin/recoverer-cli" --version
card="$root/card.bin"
build-release/tools/make-demo-card "$card" >/dev/null
out="$root/out"
"$root/usr/bin/recoverer-cli" scan "$card" --restore "$out" >/dev/null
restored=$(find "$out" -type f ! -name report.json | wc -l)
[ "$restored" -gt 0 ] || fail "the packaged recoverer-cli restored nothing"
echo "packaged recoverer-cli restored $restored files from the demo card"

entries=("$root"/usr/share/applications/*.desktop)
[ -f "${entries[0]}" ] || fail "no desktop entry"
for entry in "${entries[@]}"; do
  desktop-file-validate "$entry" || fail "$(basename "$entry") does not validate"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/recoverer.svg" ] || fail "missing the wizard's icon"

# Permissions as packed, not as unpacked under this umask.
if dpkg-deb -c "$deb" | awk '{print $1}' | grep -q '^.\{7\}w'; then
  fail "a file of the package is writable by others"
fi
for f in "$root"/usr/bin/*; do
  if readelf -d "$f" | grep -qE 'RPATH|RUNPATH'; then fail "$(basename "$f") carries an RPATH"; fi
done

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" || true
fi
echo "package_test: ok"
