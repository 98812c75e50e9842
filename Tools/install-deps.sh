#!/usr/bin/env bash
# Installs the Debian packages of Tools/packages.txt that are not installed yet.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
missing=()
while read -r name _; do
    [[ -z "$name" || "$name" == \#* ]] && continue
    if ! dpkg -s "$name" >/dev/null 2>&1 || ! dpkg -s "$name" 2>/dev/null | grep -q '^Status: install ok installed'; then
        missing+=("$name")
    fi
done < "$here/packages.txt"
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
