#!/usr/bin/env bash
# Builds the library and the d5813 host program natively and runs its demo
# session (or whatever d5813 arguments are given). On a Debian 12 machine as
# root it first installs the few packages the build needs; set
# D5813_SKIP_INSTALL=1 to skip that.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${D5813_SKIP_INSTALL:-0}" != 1 ] && [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends \
    build-essential cmake make googletest libgtest-dev nlohmann-json3-dev python3 >/dev/null
fi

cmake --preset native >/dev/null
cmake --build --preset native --target d5813 -j "$(nproc)" >/dev/null
exec build/native/bin/d5813 "${@:-demo}"
