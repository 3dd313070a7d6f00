#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need. Safe to run again: it installs only
# what is missing and asks nothing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    qt6-base-dev libgl-dev qt6-translations-l10n
    libpcap-dev
    pxlib-dev
    libicu-dev
    libsqlite3-dev sqlite3
    poppler-utils fonts-liberation
    iproute2 tshark socat
    xvfb openbox xdotool x11-utils
    valgrind strace
    python3
    locales
)

# The German locale of a German desktop session, for the run of scripts/test.sh in such a session's
# environment.
de_locale() {
    locale -a 2>/dev/null | grep -qix 'de_DE.utf8' && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
}

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    de_locale
    exit 0
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "deps: installing ${missing[*]}"
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
de_locale
