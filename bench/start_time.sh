#!/usr/bin/env bash
# Start-up time: exec to the first window (the panel, shown where there is no tray host) of the
# program, beside the smallest Qt tray program (bench/tray_baseline.cpp), in the same run,
# alternating, under the same display and session bus. Prints the median of each and their ratio.
#
# Usage: bench/start_time.sh [RUNS] (default 21), with the build in $BUILD_DIR (default build).
# It always runs itself on a virtual display with a private session bus, keyring and home, as the
# other benchmarks do: the program reads the keyring at start-up, and the user's own must not be
# started or touched by a benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${1:-21}

if [ -z "${START_TIME_INNER:-}" ]; then
  exec env START_TIME_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$RUNS"
fi

# No stored session or preference of the user plays a part.
. bench/support/private_session.sh
# Nothing is fetched before the first window; an address that is never reached keeps it so.
export QUORUMDESK_SERVER_URL=${QUORUMDESK_SERVER_URL:-http://127.0.0.1:9}
export QUORUMDESK_STARTUP_PROBE=exit

python3 - "$RUNS" "$BUILD_DIR/src/app/quorumdesk" "$BUILD_DIR/bench/tray_baseline" <<'PY'
import statistics, subprocess, sys, time

runs, programs = int(sys.argv[1]), {"quorumdesk": sys.argv[2], "tray_baseline": sys.argv[3]}

def once(path):
    start = time.time_ns()
    process = subprocess.Popen([path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        for line in process.stdout:
            if line.startswith("first-window "):
                return (int(line.split()[1]) - start) / 1e6
        raise SystemExit(f"{path} showed no window")
    finally:
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

for path in programs.values():  # warm the page cache
    once(path)
times = {name: [] for name in programs}
for _ in range(runs):
    for name, path in programs.items():
        times[name].append(once(path))
medians = {name: statistics.median(values) for name, values in times.items()}
for name, values in times.items():
    print(f"{name:14s} median {medians[name]:6.1f} ms   min {min(values):6.1f}   max {max(values):6.1f}   ({runs} runs)")
print(f"ratio          {medians['quorumdesk'] / medians['tray_baseline']:.2f}x")
PY
