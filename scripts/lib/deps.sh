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
    # The defaults first, so a folder that an earlier run configured with parts
    # switched off (the demo) builds them again unless the caller says otherwise.
    cmake -S "$root" -B "$dir" -DPBX_BUILD_TESTS=ON -DPBX_BUILD_GUI=ON -DPBX_BUILD_BENCH=ON "$@" >/dev/null
}
