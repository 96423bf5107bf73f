#!/bin/sh
# Runs a Windows test executable under wine in a throw-away prefix.
: "${WINEPREFIX:=${TMPDIR:-/tmp}/data5813-wine-$(id -u)}"
export WINEPREFIX
export WINEDEBUG=-all
exec wine "$@"
