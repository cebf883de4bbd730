#!/usr/bin/env bash
# Prints the address of the Debian archive this machine's apt uses, for debootstrap to make roots
# of other Debian releases from the same mirror (the project names no archive of its own).
# Reads sources.list, sources.list.d/*.list and sources.list.d/*.sources (one-line and deb822
# formats) and takes the first enabled "deb" source of a Debian release's main suite (bookworm,
# trixie, stable, ...; not -security, -updates or -backports) with the main component. A source
# whose Release file, as apt fetched it, names another origin than Debian is passed over: third
# parties also publish suites called bookworm.
# Usage: scripts/debian-mirror.sh [apt configuration folder [apt lists folder]]
# (default /etc/apt and /var/lib/apt/lists). Exits 1, saying why, when there is none.
set -euo pipefail
apt_dir="${1:-/etc/apt}"
lists_dir="${2:-/var/lib/apt/lists}"

is_release_suite()
{
  [[ "$1" =~ ^(buster|bullseye|bookworm|trixie|forky|duke|sid|oldoldstable|oldstable|stable|testing|unstable)$ ]]
}

# apt names the files it fetched after the source's address: no scheme, "/" as "_".
origin_of()
{
  local uri="$1" suite="$2" name file
  name="${uri#*://}"
  name="${name%/}"
  name="${name//\//_}"
  for file in "$lists_dir/${name}_dists_${suite}_InRelease" "$lists_dir/${name}_dists_${suite}_Release"; do
    if [ -r "$file" ]; then
      sed -n 's/^Origin: *//p' "$file" | head -1
      return
    fi
  done
}

# Each source as one line: "URI SUITE COMPONENTS...".
one_line_sources()
{
  local file="$1" line words i
  while IFS= read -r line || [ -n "$line" ]; do
    line="${line%%#*}"
    read -ra words <<< "$line"
    [ ${#words[@]} -ge 3 ] || continue
    [ "${words[0]}" = deb ] || continue
    i=1
    if [[ "${words[1]}" == "["* ]]; then
      while [ $i -lt ${#words[@]} ] && [[ "${words[$i]}" != *"]" ]]; do i=$((i + 1)); done
      i=$((i + 1))
    fi
    [ $((i + 1)) -lt ${#words[@]} ] || continue
    echo "${words[*]:$i}"
  done < "$file"
}

deb822_sources()
{
  awk '
    function flush(   u, s, nu, ns, i, j) {
      if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no" && uris != "" && suites != "") {
        nu = split(uris, u, " "); ns = split(suites, s, " ")
        for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) print u[i], s[j], components
      }
      types = ""; uris = ""; suites = ""; components = ""; enabled = ""; field = ""
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { value = $0; sub(/^[ \t]+/, "", value)
               if (field == "uris") uris = uris " " value
               else if (field == "suites") suites = suites " " value
               else if (field == "components") components = components " " value
               next }
    {
      name = tolower($0); sub(/:.*/, "", name); field = name
      value = $0; sub(/^[^:]*:[ \t]*/, "", value)
      if (name == "types") types = value
      else if (name == "uris") uris = value
      else if (name == "suites") suites = value
      else if (name == "components") components = value
      else if (name == "enabled") enabled = value
    }
    END { flush() }' "$1"
}

all_sources()
{
  local file
  [ -r "$apt_dir/sources.list" ] && one_line_sources "$apt_dir/sources.list"
  for file in "$apt_dir"/sources.list.d/*; do
    [ -r "$file" ] || continue
    case "$file" in
      *.list) one_line_sources "$file" ;;
      *.sources) deb822_sources "$file" ;;
    esac
  done
}

while read -r uri suite components; do
  case "$uri" in http://*|https://*|ftp://*|file:/*) ;; *) continue ;; esac
  is_release_suite "$suite" || continue
  [[ " $components " == *" main "* ]] || continue
  origin="$(origin_of "$uri" "$suite")"
  if [ -n "$origin" ] && [ "$origin" != Debian ]; then continue; fi
  echo "${uri%/}"
  exit 0
done < <(all_sources)

echo "debian-mirror: no Debian archive among the apt sources in $apt_dir (sources.list," \
     "sources.list.d/*.list, *.sources): add your Debian mirror there, or give its address" \
     "in LARKSPUR_DEBIAN_MIRROR" >&2
exit 1
