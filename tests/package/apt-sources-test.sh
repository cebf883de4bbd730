#!/usr/bin/env bash
# The Debian roots of the package tests come from the archive this machine's apt uses:
# scripts/debian-mirror.sh must find it among apt sources as machines have them (one-line and
# deb822 files, options, comments, disabled and third-party sources), and say so when there is
# none. And no script, test or document of ours names a package archive of its own.
# Usage: tests/package/apt-sources-test.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A case: its name, the address it must print ("" = it must fail and say why), then files as
# "path<TAB>content" lines under the case's folder (etc/ = the apt folder, lists/ = apt's lists).
check_case()
{
  local name="$1" expected="$2" spec="$3" dir="$work/$1" path content out status
  mkdir -p "$dir/etc/sources.list.d" "$dir/lists"
  while IFS=$'\t' read -r path content; do
    [ -n "$path" ] || continue
    mkdir -p "$(dirname "$dir/$path")"
    printf '%b' "$content" >> "$dir/$path"
  done <<< "$spec"
  status=0
  out="$("$here/scripts/debian-mirror.sh" "$dir/etc" "$dir/lists" 2> "$dir/stderr")" || status=$?
  if [ -n "$expected" ]; then
    if [ "$status" -ne 0 ] || [ "$out" != "$expected" ]; then
      echo "apt-sources-test: $name: printed \"$out\" (exit $status), expected \"$expected\"" >&2
      cat "$dir/stderr" >&2
      failures=$((failures + 1))
    fi
  elif [ "$status" -eq 0 ] || ! grep -q "no Debian archive" "$dir/stderr"; then
    echo "apt-sources-test: $name: printed \"$out\" (exit $status), expected a failure that says why" >&2
    failures=$((failures + 1))
  fi
}

deb822_debian='Types: deb\nURIs: file:///srv/mirror/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
deb822_security='Types: deb\nURIs: file:///srv/mirror/debian-security\nSuites: bookworm-security\nComponents: main\n\n'

check_case deb822-security-first file:///srv/mirror/debian "
etc/sources.list.d/debian.sources	# the release's own sources\n\n$deb822_security$deb822_debian"

check_case one-line-with-options file:///srv/mirror/debian "
etc/sources.list	# deb file:///srv/commented/debian bookworm main\n
etc/sources.list	deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] file:///srv/mirror/debian/ trixie main contrib # trailing note\n"

check_case one-line-spaced-options file:///srv/mirror/debian "
etc/sources.list.d/debian.list	deb [ arch=amd64 trusted=yes ] file:///srv/mirror/debian bookworm main\n"

check_case deb822-continued-fields file:///srv/mirror/debian "
etc/sources.list.d/debian.sources	Types: deb-src deb\nURIs:\n file:///srv/mirror/debian\nSuites:\n trixie\nComponents: contrib\n main\n"

# A vendor's suite named like the release, listed first, whose Release file apt fetched says
# whose it is.
check_case third-party-bookworm-suite file:///srv/mirror/debian "
etc/sources.list.d/a-vendor.list	deb [signed-by=/etc/apt/keyrings/vendor.gpg] file:///srv/vendor/debian bookworm main\n
lists/_srv_vendor_debian_dists_bookworm_InRelease	Origin: Vendor\nLabel: Vendor\nSuite: bookworm\n
lists/_srv_mirror_debian_dists_bookworm_InRelease	Origin: Debian\nLabel: Debian\nSuite: oldstable\n
etc/sources.list.d/debian.sources	$deb822_debian"

check_case other-suites-and-components file:///srv/mirror/debian "
etc/sources.list	deb file:///srv/node/node_20.x nodistro main\ndeb file:///srv/cloud/apt cloud-sdk-bookworm main\ndeb file:///srv/tools bookworm stable\ndeb file:///srv/mirror/debian bookworm main\n"

check_case disabled-and-source-only "" "
etc/sources.list.d/debian.sources	Types: deb\nURIs: file:///srv/mirror/debian\nSuites: bookworm\nComponents: main\nEnabled: no\n\nTypes: deb-src\nURIs: file:///srv/mirror/debian\nSuites: bookworm\nComponents: main\n
etc/sources.list.d/old.list.disabled	deb file:///srv/old/debian bookworm main\n"

check_case only-security-and-updates "" "
etc/sources.list	deb file:///srv/mirror/debian-security bookworm-security main\ndeb file:///srv/mirror/debian bookworm-updates main\n"

check_case cdrom-only "" "
etc/sources.list	deb cdrom:[Debian GNU/Linux 12]/ bookworm main\n"

check_case no-sources "" ""

# Addresses of package archives (Debian's or Ubuntu's hosts, or a mirror's /debian folders) in
# our own files. Written with escapes so that the pattern itself is no such address.
archive='https?://([A-Za-z0-9-]+\.)*(debian|ubuntu)\.(org|com|net)/(debian|ubuntu|dists)|https?://(deb|ftp[0-9]*|security|snapshot|archive|httpredir|ports)(\.[a-z]{2})?\.(debian|ubuntu)\.(org|com|net)|https?://[^ "]*/(debian|debian-security|debian-ports|ubuntu)(/|"|$)'
cd "$here"
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  files() { git ls-files -z -- scripts .ci tests packaging README.md docs CMakeLists.txt; }
else
  files() { find scripts .ci tests packaging README.md docs CMakeLists.txt -type f -print0 2> /dev/null; }
fi
if found="$(files | xargs -0 grep -InE "$archive" 2> /dev/null)"; then
  echo "apt-sources-test: our files name package archives; take them from the machine's apt sources:" >&2
  echo "$found" >&2
  failures=$((failures + 1))
fi

if [ "$failures" -gt 0 ]; then
  echo "apt-sources-test: $failures failed" >&2
  exit 1
fi
echo "apt-sources-test: the mirror is found in every kind of sources file, and our files name no archive"
