# Shared by scripts/demo and scripts/test: installs what a fresh Debian machine lacks.
# Idempotent, and quick when everything is present (only dpkg is asked).

pbx_root() { cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd; }

# Reads package names from the given lists (one a line, # comments) and installs
# the missing ones with apt-get, through sudo when not root.
pbx_ensure_packages() {
    local root missing=() pkg
    root=$(pbx_root)
    for list in "$@"; do
        while read -r pkg _; do
            [[ -z "$pkg" || "$pkg" == \#* ]] && continue
            if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
                missing+=("$pkg")
            fi
        done < "$root/scripts/packages/$list.txt"
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    echo "Installing Debian packages: ${missing[*]}"
    local sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    # One apt at a time on a machine that several builds share.
    "${sudo[@]}" flock /tmp/apt.lock apt-get update -qq
    "${sudo[@]}" flock /tmp/apt.lock apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The release build of build/, shared by the demo, the tests and the package
# so that none of them rebuilds what another built: -O2 as Debian builds its
# packages, no debug information (the package strips it, and nobody reads it).
PBX_RELEASE_OPTIONS=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
                     "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG")
# The sanitizer builds: assertions on, -O1 (the sanitizers' own advice: the
# tests run about twice as fast as at -O0) and line tables only, enough for
# the file and line of every frame in a sanitizer's report.
PBX_SANITIZER_OPTIONS=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1")

# Configures and builds one build folder: pbx_build DIR [cmake options...]
# The tests are on unless the options say otherwise, so that a folder the demo
# configured without them gets them back (CMake keeps options between runs).
pbx_build() {
    local dir=$1; shift
    pbx_configure "$dir" "$@"
    cmake --build "$dir" -j "$(nproc)"
}

# Configures one build folder and builds only the named targets:
# pbx_build_targets DIR "TARGET..." [cmake options...]
pbx_build_targets() {
    local dir=$1 targets=$2; shift 2
    pbx_configure "$dir" "$@"
    # shellcheck disable=SC2086
    cmake --build "$dir" -j "$(nproc)" --target $targets
}

pbx_configure() {
    local dir=$1; shift
    local root; root=$(pbx_root)
    pbx_compiler_cache
    pbx_generator "$dir"
    # The defaults first, so a folder that an earlier run configured with parts
    # switched off (the demo) builds them again unless the caller says otherwise.
    cmake -S "$root" -B "$dir" "${PBX_GENERATOR[@]}" "${PBX_LAUNCHER[@]}" \
        -DPBX_BUILD_TESTS=ON -DPBX_BUILD_GUI=ON -DPBX_BUILD_BENCH=ON "$@" >/dev/null
}

# Ninja for a new build folder, when installed; a folder made with another
# generator keeps it. Sets PBX_GENERATOR: pbx_generator DIR
pbx_generator() {
    PBX_GENERATOR=()
    if [[ ! -f "$1/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
        PBX_GENERATOR=(-G Ninja)
    fi
}

# The compiler cache, when ccache is installed (CCACHE_DISABLE=1 turns it off):
# sets PBX_CCACHE to "ccache" or nothing, and PBX_LAUNCHER to the CMake options
# that put it in front of the compilers.
# Paths below the checkout are hashed relative to it and the build folder is
# not hashed, so a clean clone in another folder hits what an earlier clone of
# the same sources compiled.
pbx_compiler_cache() {
    PBX_CCACHE=""
    PBX_LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
    command -v ccache >/dev/null 2>&1 && [[ "${CCACHE_DISABLE:-}" != 1 ]] || return 0
    PBX_CCACHE=ccache
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pbx_root)}
    export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
    # Four builds of the project (normal, sanitizers, threads, Windows) fit.
    if [[ -z "${CCACHE_MAXSIZE:-}" && "$(ccache --get-config max_size 2>/dev/null)" == 5.0G ]]; then
        export CCACHE_MAXSIZE=12G
    fi
    PBX_LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}

# Runs one phase of a script and says how long it took when it ends:
#   pbx_phase "Build (ASan + UBSan)" command...   ->  "== Build (ASan + UBSan) 14 min 30 s"
# The command runs as any other (set -e stops the script where it fails); the
# EXIT trap of pbx_phase_times then names the phase that failed.
PBX_PHASES=()
PBX_PHASE_OPEN=""
pbx_phase() {
    local name=$1 start; shift
    echo "== $name"
    start=$(date +%s)
    PBX_PHASE_OPEN="$name"$'\t'"$start"
    "$@"
    PBX_PHASE_OPEN=""
    local took; took=$(pbx_duration $(( $(date +%s) - start )))
    echo "== $name $took"
    PBX_PHASES+=("$name $took")
}

# "14 min 30 s" or "42 s".
pbx_duration() {
    local s=$1
    if (( s >= 60 )); then echo "$(( s / 60 )) min $(( s % 60 )) s"; else echo "$s s"; fi
}

# At the script's end, also when a phase failed: every phase with its time and
# the total.  Call once, early: pbx_phase_times "Tests"
pbx_phase_times() {
    PBX_TIMES_TITLE=$1
    PBX_TIMES_START=$(date +%s)
    trap pbx_phase_summary EXIT
}
pbx_phase_summary() {  # [STATUS]: the script's exit status, when a trap of its own ran first
    local status=${1:-$?} phase
    if [[ -n "$PBX_PHASE_OPEN" ]]; then
        PBX_PHASES+=("${PBX_PHASE_OPEN%%$'\t'*} failed after $(pbx_duration $(( $(date +%s) - ${PBX_PHASE_OPEN##*$'\t'} )))")
    fi
    echo "== $PBX_TIMES_TITLE: the time of each phase"
    for phase in "${PBX_PHASES[@]}"; do echo "   $phase"; done
    echo "   Total $(pbx_duration $(( $(date +%s) - PBX_TIMES_START )))"
    exit "$status"
}
