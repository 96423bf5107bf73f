#!/usr/bin/env bash
# Makes tests/capture/fixtures/proof-wine.d5813cap again: the session host
# (tests/capture/proof_host.c) of the windows preset's build, run under wine
# through the capture DLL over the real one. The windows preset's
# d5813_capture_fixture_current test says when the committed file is no longer
# what the host captures. It runs in a directory of a fixed name, so the paths
# the header records are the same on every machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset windows >/dev/null
cmake --build --preset windows -j "${JOBS:-4}" --target d5813_proof_host DATA5813 DATA5813_capture d5813
export WINEDEBUG=-all
# A throw-away wine prefix unless the caller set one, removed however the script ends.
. tools/scratch.sh
scratch_wineprefix
work=/tmp/data5813-capture-fixture
rm -rf "$work"
build="$PWD/build/windows"
cmake -DHOST=$build/bin/d5813_proof_host.exe -DCAPTURE=$build/bin/capture/DATA5813.dll \
  -DREAL=$build/bin/DATA5813.dll -DREADER=$build/bin/d5813.exe -DWORK="$work" -DNAME=proof \
  -DEMULATOR="$PWD/tools/build/wine-run.sh" -P tests/capture/proof_session.cmake
cp "$work/proof.d5813cap" tests/capture/fixtures/proof-wine.d5813cap
rm -rf "$work"
echo "wrote tests/capture/fixtures/proof-wine.d5813cap"
