#!/usr/bin/env bash
# Wake-ups of the running program while it is idle and signed in (a stored session), against the
# development backend, on a virtual display with a private session bus and keyring. After SETTLE
# seconds (default 20) it counts, over SPAN seconds (default 60), each thread's context switches
# (voluntary + involuntary, /proc/PID/task/*/status) and prints wake-ups per second for the program
# and for each thread.
# With strace on the machine, a second span of the same length then says which blocking call ended
# for each thread: a poll that timed out (with its timeout, so a timer) or the file it woke on
# (eventfd, socket, inotify...), and at which seconds: a timer wakes at the same second of each of
# its periods. strace itself stops the threads (each shows one wait ended as it attaches), so that
# span gives the causes only; the figures come from the first one.
#
# Usage: bench/idle_wakeups.sh [SPAN] [SETTLE], with the build in $BUILD_DIR (default build;
# measure a Release build: BUILD_DIR=build-release). TRACE=0 skips the strace span.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SPAN=${1:-60}
SETTLE=${2:-20}

if [ -z "${IDLE_WAKEUPS_INNER:-}" ]; then
  exec env IDLE_WAKEUPS_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$SPAN" "$SETTLE"
fi

. bench/support/idle_session.sh

# Calendar access granted, over one calendar with one event, so that the sync and booking loops run.
mkdir -p "$XDG_DATA_HOME/calendars/home/personal" "$XDG_CONFIG_HOME/Quorumdesk"
printf '[General]\ncalendarStoreAccess=granted\n' >"$XDG_CONFIG_HOME/Quorumdesk/Quorumdesk.conf"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:idle-bench\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:%sT090000Z\r\nDTEND:%sT100000Z\r\nSUMMARY:Standing meeting\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
  "$(date -u -d tomorrow +%Y%m%d)" "$(date -u -d tomorrow +%Y%m%d)" >"$XDG_DATA_HOME/calendars/home/personal/idle-bench.ics"

idle_session_store_session
"$BUILD_DIR/src/app/quorumdesk" >"$WORK/app.log" 2>&1 &
APP=$!
PIDS+=($APP)
sleep "$SETTLE"

# "tid name switches" for every thread of the program.
switches() {
  for task in /proc/"$APP"/task/*; do
    awk -v tid="${task##*/}" -v name="$( (tr ' ' '_' <"$task/comm") 2>/dev/null)" \
      '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print tid, name, n}' "$task/status" 2>/dev/null || true
  done
}
switches >"$WORK/before"
sleep "$SPAN"
switches >"$WORK/after"
echo "wake-ups over ${SPAN} s, ${SETTLE} s after start (pid $APP, $BUILD_DIR):"
awk -v span="$SPAN" '
  NR == FNR { before[$1] = $3; next }
  { d = $3 - before[$1]; total += d
    printf "  %-7s %-18s %8.2f /s%s\n", $1, $2, d / span, ($1 in before) ? "" : "  (new thread)" }
  END { printf "  %-26s %8.2f /s\n", "program", total / span }' "$WORK/before" "$WORK/after"

if [ "${TRACE:-1}" = 0 ] || ! command -v strace >/dev/null; then
  exit 0
fi
# Which call each thread wakes from: every blocking call that returned during the span.
for fd in /proc/"$APP"/fd/*; do echo "${fd##*/} $(readlink "$fd")"; done >"$WORK/fds" 2>/dev/null || true
timeout -s INT "$SPAN" strace -f -tt -qq -o "$WORK/trace" \
  -e trace=restart_syscall,poll,ppoll,select,pselect6,epoll_wait,epoll_pwait,futex,nanosleep,clock_nanosleep -p "$APP" || true
switches >"$WORK/names"
echo "what ended each thread's waits over a further ${SPAN} s (strace):"
python3 - "$WORK/trace" "$WORK/fds" "$WORK/names" "$SPAN" <<'PY'
import collections, re, sys

trace, fds, names, span = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
target = dict(line.split(" ", 1) for line in open(fds).read().splitlines() if " " in line)
name = {l.split()[0]: l.split()[1] for l in open(names) if len(l.split()) >= 2}
causes = collections.defaultdict(collections.Counter)
seconds = collections.defaultdict(list)
pending = {}
for line in open(trace):
    m = re.match(r"(\d+)\s+(\d\d:\d\d:\d\d)\.\d+\s+(.*)", line.rstrip())
    if not m:
        continue
    tid, second, rest = m.groups()
    if rest.endswith("<unfinished ...>"):
        pending[tid] = rest[: -len("<unfinished ...>")]
        continue
    r = re.match(r"<\.\.\. (\w+) resumed>(.*)", rest)
    if r:
        rest = pending.pop(tid, r.group(1) + "(") + r.group(2)
    call = re.match(r"(\w+)\((.*)\)\s+=\s+(-?\d+|\?)(.*)", rest)
    if not call:
        continue
    fn, args, result, tail = call.groups()
    if fn in ("poll", "ppoll"):
        timeout = re.search(r"\], \d+, (\d+|NULL|\{tv_sec=(\d+), tv_nsec=(\d+)\})", args)
        if result == "0":
            if timeout and timeout.group(2) is not None:
                ms = int(timeout.group(2)) * 1000 + int(timeout.group(3)) // 1000000
            else:
                ms = timeout.group(1) if timeout else "?"
            cause = f"{fn} timed out (timeout {ms} ms): a timer"
        else:
            ready = re.findall(r"\{fd=(\d+), revents=", tail)
            cause = f"{fn} woke on " + ", ".join(f"fd {fd} {target.get(fd, '?')}" for fd in ready)
    elif fn == "futex":
        if "FUTEX_WAKE" in args:
            continue  # waking another thread is not a wait
        cause = "futex wait ended" + (" (timed out)" if "ETIMEDOUT" in tail else "")
    elif fn == "restart_syscall":
        cause = "a wait begun before the trace ended"
    else:
        cause = f"{fn} returned {result}"
    causes[tid][cause] += 1
    if second not in seconds[tid]:
        seconds[tid].append(second)
for tid in sorted(causes, key=lambda t: -sum(causes[t].values())):
    total = sum(causes[tid].values())
    print(f"  {tid:7} {name.get(tid, '(ended)'):18} {total / span:8.2f} /s")
    for cause, n in causes[tid].most_common(6):
        print(f"           {n / span:8.2f} /s  {cause}")
    # When: a timer shows as the same second of every period.
    shown = seconds[tid][:12]
    print("           at " + " ".join(shown) + (f" (+{len(seconds[tid]) - 12} more)" if len(seconds[tid]) > 12 else ""))
PY
