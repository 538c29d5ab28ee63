#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the unattended
# start-up Reset of the operator console against the built-in simulated module.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build -DKIV_SANITIZE=OFF
exec "$root/build/bin/kivconsole" --sim
