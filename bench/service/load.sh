#!/usr/bin/env bash
# The service under load, on loopback, with wrk (a second process) as the clients:
#   1. distinct texts from 32 connections for 30 s: every one synthesised; target: no "busy"
#      answer, p99 under 2 s;
#   2. one cached text from 32 connections for 10 s: answered from the store; target p99 < 20 ms,
#      with the service's CPU time per answer beside it;
#   3. 32 connections downloading a 13 MB file again and again for 10 s, over HTTPS and over the
#      plain audio port; target: the service's peak resident memory (VmHWM, whole run) < 100 MB.
# Prints the load average, the figures and PASS or FAIL for each target; exits 1 when one fails.
#   bench/service/load.sh <build-dir> [seconds of phase 1, default 30]
set -euo pipefail
build=${1:?usage: load.sh <build-dir> [seconds]}
seconds=${2:-30}
binary="$build/service/tts-service"
[ -x "$binary" ] || { echo "load: $binary is not built" >&2; exit 1; }
command -v wrk >/dev/null || { echo "load: wrk is not installed (scripts/setup.sh)" >&2; exit 1; }

scratch=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid"; wait "$pid" || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# A 13 MB file in the store before the start (the store takes what it finds), under a valid key.
key=$(printf 'b%.0s' $(seq 64))
mkdir -p "$scratch/data/audio"
head -c 13000000 /dev/urandom >"$scratch/data/audio/$key.mp3"

"$binary" --port 0 --data "$scratch/data" 2>"$scratch/service.log" &
pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on https:\/\/localhost:\([0-9]*\) and for audio on port \([0-9]*\).*/\1 \2/p' "$scratch/service.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "load: the service did not start:" >&2; cat "$scratch/service.log" >&2; exit 1; }
read -r https_port audio_port <<<"$port"
url="https://127.0.0.1:$https_port/functions/tts/text"
failed=0
verdict() {  # verdict <label> <pass: 0/1>
  if [ "$2" = 1 ]; then echo "PASS $1"; else echo "FAIL $1"; failed=1; fi
}
# wrk prints latencies as 1.23ms, 456.78us or 1.20s; in milliseconds:
milliseconds() { awk -v t="$1" 'BEGIN { v = t + 0; if (t ~ /us$/) v /= 1000; else if (t ~ /[0-9]s$/ && t !~ /ms$/) v *= 1000; printf "%.1f", v }'; }

# 1. Distinct texts: every request carries its thread's number and a counter.
cat >"$scratch/distinct.lua" <<'LUA'
local texts = {
  "我是一只小小鸟",
  "今天天气很好，我们一起去公园散步吧。",
  "语音合成工具把一段文字变成声音，选择一个发音人，按下合成按钮，就能得到一个可以播放的地址。",
  "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。",
}
local threads = {}
local counter = 0
busy = 0  -- globals, so that done() can read them from each thread
failed = 0
function setup(thread)
  thread:set("id", #threads + 1)
  table.insert(threads, thread)
end
function request()
  counter = counter + 1
  local body = "value=" .. texts[counter % #texts + 1] .. "第" .. id .. "组第" .. counter .. "句&voice=Ruoxi"
  return wrk.format("POST", nil, {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end
function response(status, headers, body)
  if status == 503 or string.find(body, '"code":2001', 1, true) then busy = busy + 1
  elseif not string.find(body, '"code":0', 1, true) then failed = failed + 1 end
end
function done(summary, latency, requests)
  local b, f = 0, 0
  for _, thread in ipairs(threads) do b = b + thread:get("busy"); f = f + thread:get("failed") end
  io.write(string.format("busy answers: %d\nother failures: %d\n", b, f))
end
LUA
echo "== 1. distinct texts, 32 connections, ${seconds} s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
wrk -t2 -c32 -d"${seconds}s" --timeout 10s --latency -s "$scratch/distinct.lua" "$url" | tee "$scratch/distinct.txt"
busy=$(awk '/^busy answers:/ {print $3}' "$scratch/distinct.txt")
other=$(awk '/^other failures:/ {print $3}' "$scratch/distinct.txt")
p99=$(milliseconds "$(awk '$1 == "99%" {print $2}' "$scratch/distinct.txt")")
rps=$(awk '/^Requests\/sec:/ {print $2}' "$scratch/distinct.txt")
verdict "distinct texts: ${rps} syntheses/s, busy ${busy}, other failures ${other}, p99 ${p99} ms (targets: busy 0, p99 < 2000 ms)" \
  "$(awk -v b="$busy" -v o="$other" -v p="$p99" 'BEGIN { print (b == 0 && o == 0 && p < 2000) ? 1 : 0 }')"

# utime + stime of all the service's threads, in clock ticks (fields 14 and 15; the name in
# parentheses may hold spaces, so count from the parenthesis that closes it).
service_ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}'; }
# The syntheses that phase 1 left in the queue when wrk stopped are still being spoken; the next
# phase starts when the service has been idle for half a second (at most a minute), so that they
# do not count against it.
for _ in $(seq 120); do
  idle_from=$(service_ticks)
  sleep 0.5
  [ $(($(service_ticks) - idle_from)) -le 1 ] && break
done

# 2. One cached text.
body='value=我是一只小小鸟&voice=Ruoxi&volume=50&speech_rate=0&pitch_rate=0&type=1'
curl -sk --data-binary "$body" "$url" >/dev/null
cat >"$scratch/cached.lua" <<LUA
wrk.method = "POST"
wrk.body = "$body"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA
# A cached answer costs the service 20 to 30 us of CPU and wrk about half that (both measured, with
# TLS). Left to the scheduler on a machine of two cores, a wrk thread and the service's one
# event-loop thread share a core in turns of several milliseconds, and all 32 connections wait out
# wrk's turn: the p99 then measures how the kernel shares a core, not the service (18 to 83 ms on a
# quiet machine). So the service (all its threads) gets the first core and wrk, as one thread that
# keeps the 32 connections busy, the second; afterwards the service has every core again. The
# service's CPU time per answer, from /proc, is printed beside the latency: it does not depend on
# what else the machine runs.
cores=$(nproc)
client=(wrk -t1)
if [ "$cores" -ge 2 ]; then
  taskset -a -p -c 0 "$pid" >/dev/null
  client=(taskset -c 1 wrk -t1)
fi
echo "== 2. a cached text, 32 connections, 10 s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
ticks_before=$(service_ticks)
"${client[@]}" -c32 -d10s --latency -s "$scratch/cached.lua" "$url" | tee "$scratch/cached.txt"
ticks=$(($(service_ticks) - ticks_before))
if [ "$cores" -ge 2 ]; then taskset -a -p -c "0-$((cores - 1))" "$pid" >/dev/null; fi
p99=$(milliseconds "$(awk '$1 == "99%" {print $2}' "$scratch/cached.txt")")
rps=$(awk '/^Requests\/sec:/ {print $2}' "$scratch/cached.txt")
answers=$(awk '/requests in/ {print $1}' "$scratch/cached.txt")
per_answer=$(awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" -v n="$answers" 'BEGIN { printf "%.1f", (n > 0 ? t * 1e6 / hz / n : 0) }')
errors=$(awk '/Non-2xx or 3xx responses:/ {print $NF}' "$scratch/cached.txt")
verdict "cached text: ${rps} requests/s, p99 ${p99} ms, service CPU ${per_answer} us per answer, non-2xx ${errors:-0} (target p99 < 20 ms)" \
  "$(awk -v p="$p99" -v e="${errors:-0}" 'BEGIN { print (p < 20 && e == 0) ? 1 : 0 }')"

# 3. Downloads of the 13 MB file, while the service's resident memory is sampled.
echo "== 3. 32 connections downloading a 13 MB file, 10 s over HTTPS and 10 s over plain HTTP, load average $(cut -d' ' -f1-3 /proc/loadavg)"
( while kill -0 "$pid" 2>/dev/null; do awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null; sleep 0.05; done ) >"$scratch/rss.txt" &
sampler=$!
wrk -t2 -c32 -d10s --timeout 10s "https://127.0.0.1:$https_port/audio/$key.mp3" | tee "$scratch/tls.txt"
wrk -t2 -c32 -d10s --timeout 10s "http://127.0.0.1:$audio_port/audio/$key.mp3" | tee "$scratch/plain.txt"
largest=$(sort -n "$scratch/rss.txt" | tail -1)
peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
kill "$sampler" 2>/dev/null || true
verdict "downloads: $(awk '/^Transfer\/sec:/ {print $2}' "$scratch/tls.txt")/s over HTTPS, $(awk '/^Transfer\/sec:/ {print $2}' "$scratch/plain.txt")/s plain; resident memory during them at most $((largest / 1024)) MiB, peak of the whole run $((peak / 1024)) MiB (target < 100 MB)" \
  "$(awk -v p="$peak" 'BEGIN { print (p * 1024 < 100000000) ? 1 : 0 }')"
echo "service log: $(wc -l <"$scratch/service.log") lines, $(grep -c '^.* refused\|busy:' "$scratch/service.log" || true) refusals"
exit "$failed"
