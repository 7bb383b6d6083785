#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Frames a second of a three-machine network game whose clients reach the
# server through a delaying relay (tests/tools/net_relay), at round trips of
# 0, 50, 100, 200 and 300 ms, with --lead=auto beside --lead=0 (lock-step):
# min / median / max of RUNS games each. Every machine is the real game,
# headless and paced at the default 30 frames a second; the figure is the
# server's own statistics line (frames over seconds of play, the start of
# play included). A benchmark, never run by the tests.
#
#   bench/bench_lead.sh [BUILD_DIR [RUNS [PORT_BASE]]]
#
# Auto plays 900 frames (30 seconds at full speed); lock-step plays about
# 10 seconds' worth of what it can reach, at least 30 frames.
set -u
build=${1:-build}
runs=${2:-3}
base=${3:-47000}
exe=$(realpath "$build/starwake")
relay=$(realpath "$build/tests/net_relay")
for f in "$exe" "$relay"; do
    [ -x "$f" ] || { echo "bench_lead: $f is missing (build starwake and net_relay)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
echo "bench_lead: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# One game: prints the server's frames a second.
game() {
    local rtt=$1 lead=$2 frames=$3 port=$4
    local relayPort=$((port + 20)) dir="$work/g$port"
    mkdir -p "$dir/s" "$dir/c2" "$dir/c3"
    "$relay" $relayPort $port $((rtt / 2)) 0 0 1000000 300 > "$dir/relay" 2>&1 &
    local rp=$!
    sleep 0.3
    printf 'S\nk' > "$dir/s/in"
    (cd "$dir/s" && XDG_CONFIG_HOME="$dir/s" exec "$exe" --headless -M \
        --port-base=$port -#3 -R4242 --fps=30 -*$frames --lead=$lead < in > out 2>&1) &
    local sp=$!
    local pids="$sp $rp"
    sleep 0.5
    for c in c2 c3; do
        printf '%s\nk' $c > "$dir/$c/in"
        (cd "$dir/$c" && XDG_CONFIG_HOME="$dir/$c" exec "$exe" --headless -M \
            --port-base=$relayPort 127.0.0.1 --lead=$lead < in > out 2>&1) &
        pids="$pids $!"
        sleep 0.5
    done
    # The statistics come before the scoreboard's waits: done once they are out.
    local rate=""
    for _ in $(seq 1 600); do
        rate=$(sed -n 's/.* frames in [0-9.]* seconds = \([0-9.]*\) frames\/second.*/\1/p' \
            "$dir/s/out" 2>/dev/null)
        [ -n "$rate" ] && break
        kill -0 $sp 2>/dev/null || break
        sleep 0.5
    done
    kill -KILL $pids 2>/dev/null
    wait $pids 2>/dev/null
    echo "${rate:-0}"
}

stats() { sort -n | awk '{a[NR]=$1} END {printf "%.1f / %.1f / %.1f", a[1], a[int((NR+1)/2)], a[NR]}'; }

echo
echo "| round trip | --lead=auto, frames a second, min / median / max | --lead=0 |"
echo "|---|---|---|"
port=$base
for rtt in 0 50 100 200 300; do
    auto=""
    strict=""
    lockFrames=300
    [ $rtt -gt 0 ] && lockFrames=$((10000 / rtt))
    [ $lockFrames -gt 300 ] && lockFrames=300
    [ $lockFrames -lt 30 ] && lockFrames=30
    for _ in $(seq 1 "$runs"); do
        auto+="$(game $rtt auto 900 $port)"$'\n'
        port=$((port + 40))
        strict+="$(game $rtt 0 $lockFrames $port)"$'\n'
        port=$((port + 40))
    done
    echo "| $rtt ms | $(printf '%s' "$auto" | stats) | $(printf '%s' "$strict" | stats) |"
done
