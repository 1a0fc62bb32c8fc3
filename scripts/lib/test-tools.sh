#!/usr/bin/env bash
# Installs the npm test tools (SheetJS, for the workbook tests) into
# tests/js/node_modules. Quick when nothing changed: npm runs only when
# node_modules is missing or package-lock.json differs from the one installed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
js=$root/tests/js
stamp=$js/node_modules/.pbx-lock.sha256
want=$(sha256sum "$js/package-lock.json" | cut -d' ' -f1)
if [[ -f "$stamp" && "$(cat "$stamp")" == "$want" && -f "$js/node_modules/xlsx/package.json" ]]; then
    exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
    sudo=(); [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    echo "Installing Debian package: npm"
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends npm
fi
echo "Installing the npm test tools (tests/js)"
npm ci --prefix "$js" --no-audit --no-fund --loglevel=error
echo "$want" > "$stamp"
