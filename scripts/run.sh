#!/usr/bin/env bash
# Set-up, build, and start the program; the local speech service is started first when the
# program's service host is this machine and nothing listens there yet (the service keeps running
# after the window closes: scripts/start-service.sh says how to stop it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "run: start it from a desktop session's terminal, or over SSH with \`ssh -X\`." >&2
  exit 1
fi
"$root/scripts/setup.sh"
build="$root/build"
cmake -S "$root" -B "$build"
cmake --build "$build" --parallel "$(nproc)" --target tts-tool tts-service
"$root/scripts/start-service.sh" "$build"
exec "$build/app/tts-tool"
