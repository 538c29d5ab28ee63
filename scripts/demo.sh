#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the unattended
# start-up Reset of the operator console against the built-in simulated module.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# Only what it runs: the console and the files it reads beside it.
cmake -S "$root" -B "$root/build" -G Ninja -DKIV_SANITIZE=OFF >/dev/null
cmake --build "$root/build" --target kivconsole algo_param_def
exec "$root/build/bin/kivconsole" --sim
