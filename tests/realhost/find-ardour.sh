# Sourced by the Ardour drivers: sets ardour_lua and ardour_lib to the headless Ardour of this
# machine (Debian 12 ships Ardour 7, Debian 13 Ardour 8: the same tools under their version), and
# tells its scripts where ardour-common.lua is. Exits 77 (skipped) when Ardour is missing outside
# CI; in CI a missing Ardour is a failure, since install-deps.sh installs it.
# The caller sets `driver` (its name, for the messages).
ardour_lua=""
for version in 8 7; do
  if command -v "ardour$version-lua" >/dev/null 2>&1; then
    ardour_lua="ardour$version-lua"
    ardour_lib="/usr/lib/ardour$version"
    break
  fi
done
if [ -z "$ardour_lua" ]; then
  echo "$driver: ardour8-lua or ardour7-lua not found (Debian package ardour)"
  if [ "${CI:-}" = "true" ]; then exit 1; fi
  exit 77
fi
export LARKSPUR_REALHOST_DIR
LARKSPUR_REALHOST_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
