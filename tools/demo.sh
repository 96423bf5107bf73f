#!/usr/bin/env bash
# Builds the library and the d5813 host program natively and runs its demo
# session (or whatever d5813 arguments are given). On a Debian 12 machine as
# root it first installs the few packages the build needs; set
# D5813_SKIP_INSTALL=1 to skip that. Each step says what it does, and the
# build shows its progress, on stderr; stdout holds what d5813 prints.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf 'demo: %s\n' "$*" >&2; }

if [ "${D5813_SKIP_INSTALL:-0}" != 1 ] && [ "$(id -u)" -eq 0 ]; then
  step "installing the packages the build needs with apt-get (D5813_SKIP_INSTALL=1 skips this)"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends \
    build-essential cmake make googletest libgtest-dev nlohmann-json3-dev python3 >/dev/null
fi

step "configuring the native build in build/native"
cmake --preset native >/dev/null
step "building the library and d5813 with $(nproc) jobs (only what changed, after the first time)"
cmake --build --preset native --target d5813 -j "$(nproc)" >&2
step "running d5813 ${*:-demo}"
exec build/native/bin/d5813 "${@:-demo}"
