#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a virtual display, a private session
# bus and an unlocked keyring. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh

# SANITIZE=1 builds and runs everything with AddressSanitizer and UndefinedBehaviorSanitizer, in
# a build folder of its own.
SANITIZE=${SANITIZE:-0}
if [ "$SANITIZE" = 1 ]; then
  BUILD_DIR=${BUILD_DIR:-build-sanitize}
  CMAKE_EXTRA=(-DQUORUMDESK_SANITIZE=ON -DQUORUMDESK_BUILD_BENCH=OFF)
  # Leaks are not looked for: Qt and the web engine keep process-wide objects until exit.
  # new_delete_type_mismatch=0: the web engine (Chromium inside libQt6WebEngineCore) deletes one of
  #   its own objects with a size other than the allocated one whenever a page goes away
  #   (WebContentsAdapter's destructor); this report cannot be narrowed to one library, and no
  #   frame of ours is involved.
  # scripts/asan-suppressions.txt: a memory fault inside the web engine's own profile teardown,
  #   reported through an interceptor that the engine itself calls; no frame of ours is involved.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:halt_on_error=1:new_delete_type_mismatch=0:suppressions=$PWD/scripts/asan-suppressions.txt}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
else
  BUILD_DIR=${BUILD_DIR:-build}
  CMAKE_EXTRA=()
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CMAKE_EXTRA[@]}" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"

# QtWebEngine refuses to run as root with its sandbox, and there is no GPU here.
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
# Tests wait a minute for the web engine, helper processes, the keyring and the session bus; a
# sanitized build runs them slower still (tests/common/test_deadline.h).
if [ "$SANITIZE" = 1 ]; then
  export QUORUMDESK_TEST_DEADLINE_SCALE=${QUORUMDESK_TEST_DEADLINE_SCALE:-2}
fi
# Tests never touch the real user's files.
TEST_HOME=$(mktemp -d)
trap 'rm -rf "$TEST_HOME"' EXIT
export HOME="$TEST_HOME" XDG_CONFIG_HOME="$TEST_HOME/config" XDG_DATA_HOME="$TEST_HOME/data" \
       XDG_CACHE_HOME="$TEST_HOME/cache" XDG_RUNTIME_DIR="$TEST_HOME/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# A test that makes the keyring ask for a password fails at once instead of waiting for an answer.
scripts/no-prompter.sh "$XDG_RUNTIME_DIR"

xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- sh -c '
  scripts/private-keyring.sh "$HOME/keyring" || exit 1
  ctest --test-dir "'"$BUILD_DIR"'" --output-on-failure --parallel "$(nproc)"
'
