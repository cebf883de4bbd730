#!/usr/bin/env bash
# Makes the .deb and .tar.gz of a build (CPack) and checks the .deb: its contents, that it names
# every library its programs load (also those opened at run time), and lintian (errors fail,
# warnings and notes are listed). Usage: scripts/check-package.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$root/build}")"

for tool in cpack lintian dpkg-deb strings; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check-package: $tool not found (scripts/install-deps.sh test installs it)" >&2
    exit 77
  fi
done

(cd "$build" && cpack -G "DEB;TGZ" > cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
deb="$(ls -t "$build"/larkspur_*.deb | head -1)"
echo "check-package: $deb"
dpkg-deb --contents "$deb" | awk '{print $6}' | grep -E '^\./usr/(bin/(larkspur|larkspur-render|larkspur-screenshot)|lib/lv2/Larkspur.lv2/manifest.ttl|lib/vst3/Larkspur.vst3/|share/doc/larkspur/(copyright|examples/example.args))$' \
  | sort > "$build/package-contents.txt"
expected=7
found="$(wc -l < "$build/package-contents.txt")"
if [ "$found" -ne "$expected" ]; then
  echo "check-package: the package lacks some of the plug-ins, the app, the tools, the copyright or the example:" >&2
  cat "$build/package-contents.txt" >&2
  exit 1
fi

# dpkg-shlibdeps declares only the linked libraries. Every library a shipped program names (the
# framework opens the X libraries and JACK with dlopen) must be in Depends, Recommends or
# Suggests: the package of the file on this machine, or else the name Debian gives it.
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
relations="$(dpkg-deb -f "$deb" Depends Recommends Suggests | sed 's/^[A-Za-z]*: //' | tr '\n' ',')"
declared() { [[ ",$relations," =~ [,|][[:space:]]*"$1"[[:space:]]*[\(,|] ]]; }
triplet="$(dpkg-architecture -a "$(dpkg-deb -f "$deb" Architecture)" -qDEB_HOST_MULTIARCH 2>/dev/null)" ||
  triplet="$(gcc -print-multiarch)"
undeclared=()
while read -r soname; do
  package="$(dpkg -S "*/$triplet/$soname" 2>/dev/null | head -1 | sed 's/[:,].*//')" || true
  if [ -z "$package" ]; then
    # libXss.so.1: libxss1, libX11.so.6: libx11-6
    base="${soname%%.so.*}" version="${soname##*.so.}"
    package="$(echo "$base" | tr '[:upper:]' '[:lower:]')"
    if [[ "$package" =~ [0-9]$ ]]; then package+="-"; fi
    package+="$version"
  fi
  declared "$package" || undeclared+=("$soname ($package)")
done < <(find "$unpacked" -type f \( -perm -u+x -o -name '*.so' \) -exec strings -a {} + |
  grep -oE '^lib[A-Za-z0-9_+-]+(\.[A-Za-z0-9_+-]+)*\.so\.[0-9]+$' | sort -u)
if [ ${#undeclared[@]} -gt 0 ]; then
  echo "check-package: the programs load libraries the package does not name: ${undeclared[*]}" >&2
  echo "check-package: its relations are: $relations" >&2
  exit 1
fi

# lintian exits non-zero on errors only with --fail-on error (its default on Debian 12 too).
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$build/lintian.log"
