# Shared by tools/start and tools/test. Runs from the repository root.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BRELVO_BUILD_DIR:-$ROOT/build}"
JOBS="$(nproc)"

install_packages() {
    local packages
    packages="$(grep -v '^#' "$ROOT/tools/debian-packages.txt" | tr '\n' ' ')"
    # Skip apt when everything is present already (a machine that ran this before).
    local wanted installed
    wanted="$(echo $packages | wc -w)"
    installed="$(dpkg-query -W -f='${Status}\n' $packages 2>/dev/null | grep -c 'install ok installed' || true)"
    if [ "$installed" -ne "$wanted" ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq $packages
    fi
}

# Any arguments go to the configure step, e.g. -DBRELVO_SANITIZE=ON. tools/start and tools/test configure
# one build the same way, so either compiles nothing the other compiled; a warning fails both.
build_all() {
    export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELVO_WARNINGS_AS_ERRORS=ON "$@"
    cmake --build "$BUILD" -j "$JOBS"
}

# Processes this shell started for the tests; each is stopped by its id when the shell exits.
STARTED_PIDS=()
stop_started() {
    local pid
    for pid in "${STARTED_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap stop_started EXIT

# Starts one Xvfb for this shell when no display is set, with one screen of the given size
# (1920x1080 unless given); it stops when the shell exits.
ensure_display() {
    if [ -n "${DISPLAY:-}" ]; then
        return
    fi
    local display_file
    display_file="$(mktemp)"
    Xvfb -displayfd 5 -screen 0 "${1:-1920x1080}x24" -nolisten tcp 5>"$display_file" >/dev/null 2>&1 &
    STARTED_PIDS+=($!)
    for _ in $(seq 100); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    [ -s "$display_file" ] || { echo "Xvfb did not start." >&2; rm -f "$display_file"; exit 1; }
    export DISPLAY=":$(head -1 "$display_file")"
    rm -f "$display_file"
}

runtime_environment() {
    export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$BUILD/xdg-runtime}"
    mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
    export POCL_CACHE_DIR="$BUILD/pocl-cache"
    export POCL_MAX_PTHREAD_COUNT="$JOBS"
    export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
    if [ "$(id -u)" -eq 0 ]; then
        export QTWEBENGINE_DISABLE_SANDBOX=1
    fi
}

# The print tests need a real printer: the print service with its PDF queue, whose jobs land as PDF
# files in the printing user's "PDF" folder. Starts the service when it is not running (it stops
# when the shell exits) and adds the queue when it is missing or left stopped.
ensure_print_queue() {
    if ! lpstat -r 2>/dev/null | grep -q "is running"; then
        /usr/sbin/cupsd -f >/dev/null 2>&1 &
        STARTED_PIDS+=($!)
        for _ in $(seq 100); do
            lpstat -r 2>/dev/null | grep -q "is running" && break
            sleep 0.1
        done
    fi
    if ! lpstat -p PDF >/dev/null 2>&1; then
        lpadmin -p PDF -v cups-pdf:/ -E -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
        lpoptions -d PDF >/dev/null
    fi
    cupsenable PDF
    cupsaccept PDF
}

# The sanitizers' settings for a build made with -DBRELVO_SANITIZE=ON: stop at the first error with a
# stack trace; leaks that are by design, or inside the system's libraries, are listed with their
# reasons in tools/sanitizer-suppressions.txt. Allocations record their stacks with the frame-pointer
# unwinder: the slow unwinder deadlocks in the GCC runtime when the OpenGL driver's JIT registers code.
# Mesa's OpenGL driver is unloaded when the X display closes, before the leak check, and what it keeps
# for the process would then be reported from a module without a name, which no suppression can match:
# preloading the driver keeps it mapped (the preload comes before the sanitizer runtime, so the runtime's
# check of the library order is turned off).
sanitizer_environment() {
    local driver
    for driver in /usr/lib/*/dri/swrast_dri.so; do
        if [ -e "$driver" ]; then
            export LD_PRELOAD="$driver${LD_PRELOAD:+:$LD_PRELOAD}"
        fi
    done
    # The OpenCL compiler gives each thread that builds a program an alternate signal stack from the heap;
    # the sanitizer would unmap it as its own when the thread ends, and stops the process when that fails.
    # The sanitizer's record of dynamic thread-local blocks guesses a block's extent from the 16 bytes in
    # front of it when it starts 16 bytes into a page (a layout of old C libraries). A block from the
    # sanitizer's own allocator often starts there (the OpenCL compiler's, 16 bytes, at random), the guess
    # then comes from that allocator's chunk header, and the leak check at exit reads the made-up range and
    # ends with "Tracer caught signal 11". Unrecorded, the blocks are still found through each thread's
    # table of them, which the leak check reaches from the thread descriptor; leaks are reported as before.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:verify_asan_link_order=0:use_sigaltstack=0:intercept_tls_get_addr=0}"
    # The OpenCL runtime sets this variable when it starts, on whichever thread first asks for a device;
    # adding a variable moves the environment while other threads read it, which the sanitizer's
    # allocator turns into a crash. Already set, it is only replaced in place.
    export HWLOC_PLUGINS_PATH=/dev/null
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/tools/sanitizer-suppressions.txt:print_suppressions=0}"
}
