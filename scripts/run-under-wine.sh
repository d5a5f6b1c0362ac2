#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine: CTest's emulator for the Windows build's test programs.
#
#   scripts/run-under-wine.sh --prefix build-windows/wine-prefix [--test-servers PROGRAM]
#                             program.exe [arguments...]
#
# With --test-servers, PROGRAM (tts-test-servers of a Debian build) runs beside the program, which
# finds its control port in TTS_TEST_SERVERS_PORT, and is stopped when the program ends.
#
# Wine is started through its 64-bit loader (the `wine` wrapper would pick the 32-bit one when
# wine32 is installed), in a prefix of its own made on first use (under a lock, as tests run in
# parallel), with the Chinese locale the program is made for, without Mono and Gecko, and without
# a display: a message box then cannot be shown and the program writes its text to standard error
# instead. Wine's debugger is turned off, so a crashing program ends at once instead of waiting in
# it; each program still runs under a time limit (TTS_WINE_TIME_LIMIT seconds, default 120).
#
# The prefix's Wine server stays up 30 s after its last program, so a test run does not start Wine
# anew for every test. The system processes Wine starts beside the first program would hold that
# program's standard output open for as long as they run: the output goes through a file instead,
# so the caller sees its end when the program ends.
set -euo pipefail

prefix=
servers_program=
while [ $# -ge 2 ]; do
  case $1 in
    --prefix) prefix=$2 ;;
    --test-servers) servers_program=$2 ;;
    *) break ;;
  esac
  shift 2
done
[ -n "$prefix" ] && [ $# -ge 1 ] || {
  echo "usage: $0 --prefix DIR [--test-servers PROGRAM] program.exe [arguments...]" >&2
  exit 2
}

loader=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64
export WINEPREFIX=$(realpath -m "$prefix")
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEDEBUG=${WINEDEBUG:--all}
export LANG=zh_CN.UTF-8
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/.tts-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.tts-ready" ]; then
    "$server" -p30 </dev/null >/dev/null 2>&1 || true
    timeout 300 "$loader" wineboot --init </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.tts-ready"
  fi
  exec 9>&-
fi

# Returns at once; a second server for the same prefix gives way to the one already running.
"$server" -p30 </dev/null >/dev/null 2>&1 || true

output=$(mktemp)
servers_pid=
clean_up() {
  if [ -n "$servers_pid" ]; then
    kill "$servers_pid" 2>/dev/null || true
    wait "$servers_pid" 2>/dev/null || true
  fi
  rm -f "$output" "$output.servers"
}
trap clean_up EXIT
if [ -n "$servers_program" ]; then
  # Made here, not by the background job's redirection: the first read below may come before the
  # job has opened it, and a failed read would end this script (set -e).
  : >"$output.servers"
  "$servers_program" >"$output.servers" </dev/null &
  servers_pid=$!
  for _ in $(seq 100); do
    port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$output.servers")
    [ -n "$port" ] && break
    kill -0 "$servers_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "${port:-}" ] || { echo "$servers_program did not start" >&2; exit 1; }
  export TTS_TEST_SERVERS_PORT=$port
fi
status=0
timeout --kill-after=5 "${TTS_WINE_TIME_LIMIT:-120}" "$loader" "$@" </dev/null >"$output" 2>&1 ||
  status=$?
cat "$output"
exit "$status"
