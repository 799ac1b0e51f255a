#!/usr/bin/env bash
# Renders a sample weekly summary with LibreOffice to PDF and PNG, for a look at the layout (corner lines, fills,
# frames) as another spreadsheet application draws it. Not run in CI; needs a built tree and LibreOffice Calc
# (soffice). The PNG shows the first page (the sheet fits one page).
#
#   tools/summary_preview/render.sh [out-folder]      (default: build/summary-preview)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${1:-$build/summary-preview}"
mkdir -p "$out"
"$build/tools/tamsel_summary_sample" "$out/summary.xlsx"
# A profile of its own, so a running LibreOffice of the user is neither used nor disturbed.
profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
for format in pdf png; do
    soffice -env:UserInstallation="file://$profile" --headless --convert-to "$format" --outdir "$out" \
        "$out/summary.xlsx" >/dev/null
done
ls "$out"
