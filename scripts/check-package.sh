#!/usr/bin/env bash
# Makes the .deb and .tar.gz of a build (CPack) and checks the .deb with lintian: errors fail,
# warnings and notes are listed. Usage: scripts/check-package.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$root/build}")"

for tool in cpack lintian dpkg-deb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check-package: $tool not found (scripts/install-deps.sh test installs it)" >&2
    exit 77
  fi
done

(cd "$build" && cpack -G "DEB;TGZ" > cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
deb="$(ls -t "$build"/larkspur_*.deb | head -1)"
echo "check-package: $deb"
dpkg-deb --contents "$deb" | awk '{print $6}' | grep -E '^\./usr/(bin/(larkspur|larkspur-render|larkspur-screenshot)|lib/lv2/Larkspur.lv2/manifest.ttl|lib/vst3/Larkspur.vst3/|share/doc/larkspur/copyright)$' \
  | sort > "$build/package-contents.txt"
expected=6
found="$(wc -l < "$build/package-contents.txt")"
if [ "$found" -ne "$expected" ]; then
  echo "check-package: the package lacks some of the plug-ins, the app, the tools or the copyright:" >&2
  cat "$build/package-contents.txt" >&2
  exit 1
fi

# lintian exits non-zero on errors only with --fail-on error (its default on Debian 12 too).
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$build/lintian.log"
