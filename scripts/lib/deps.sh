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
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures (once) and builds one build folder: pbx_build DIR [cmake options...]
pbx_build() {
    local dir=$1; shift
    local root; root=$(pbx_root)
    if [[ ! -f "$dir/CMakeCache.txt" ]]; then
        cmake -S "$root" -B "$dir" "$@" >/dev/null
    else
        cmake -S "$root" -B "$dir" "$@" >/dev/null
    fi
    cmake --build "$dir" -j "$(nproc)"
}
