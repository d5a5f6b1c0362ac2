#!/usr/bin/env bash
# Starts the local speech service (tts-service) in the background unless something already
# listens on its port, waits until it does, and says how to stop it. The host is the one the
# built program posts to: the installation's setting file when it exists (TTS_SERVICE_HOST_FILE,
# /etc/tts-tool/service-host), else the TTS_SERVICE_HOST the build was configured with (default
# localhost:8443); a host that is not this machine is left alone. The audio store, certificate,
# log and process id go to ${XDG_DATA_HOME:-~/.local/share}/tts-service.
#   scripts/start-service.sh <build-dir>
set -euo pipefail
build=${1:?usage: start-service.sh <build-dir>}
binary="$build/service/tts-service"
[ -x "$binary" ] || { echo "start-service: $binary is not built" >&2; exit 1; }

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null; }
host_file=$(cached TTS_SERVICE_HOST_FILE)
if [ -n "$host_file" ] && [ -f "$host_file" ]; then
  host=$(tr -d ' \t\r\n' <"$host_file")  # the program itself reports a bad file
else
  host=$(cached TTS_SERVICE_HOST)
fi
host=${host:-localhost:8443}
case "$host" in
  \[*\]:*) address=${host%%]:*}; address=${address#[}; port=${host##*]:} ;;
  \[*\]) address=${host#[}; address=${address%]}; port=443 ;;
  *:*) address=${host%%:*}; port=${host##*:} ;;
  *) address=$host; port=443 ;;
esac
case "$address" in
  localhost|127.*|::1) ;;
  *) echo "start-service: the service host $host is not this machine; nothing to start"; exit 0 ;;
esac
probe=$address
[ "$probe" = localhost ] && probe=127.0.0.1

listening() { (exec 3<>"/dev/tcp/$probe/$port") 2>/dev/null; }

data="${XDG_DATA_HOME:-$HOME/.local/share}/tts-service"
pid_file="$data/service.pid"
if listening; then
  running=$(cat "$pid_file" 2>/dev/null || true)
  if [ -n "$running" ] && kill -0 "$running" 2>/dev/null; then
    echo "start-service: tts-service (pid $running) already listens on $host; stop it with: kill $running"
  else
    echo "start-service: something already listens on $host"
  fi
  exit 0
fi

mkdir -p "$data"
log="$data/service.log"
setsid nohup "$binary" --address "$address" --port "$port" --data "$data" >>"$log" 2>&1 </dev/null &
pid=$!
for _ in $(seq 100); do
  if listening; then
    echo "$pid" >"$pid_file"
    echo "start-service: tts-service (pid $pid) listens on $host, audio on port $((port + 1)); log in $log"
    echo "start-service: it keeps running after the window closes; stop it with: kill $pid"
    exit 0
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
echo "start-service: tts-service did not come up; the end of $log:" >&2
tail -n 5 "$log" >&2
exit 1
