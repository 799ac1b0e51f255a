#!/usr/bin/env bash
# Renders a sample weekly summary with LibreOffice to PDF and PNG, for a look at the layout (corner lines, fills,
# frames) as another spreadsheet application draws it. Not run in CI; needs a built tree, LibreOffice Calc (soffice)
# and, for the PNG, pdftoppm or Ghostscript.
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
soffice -env:UserInstallation="file://$profile" --headless --convert-to pdf --outdir "$out" "$out/summary.xlsx" \
    >/dev/null
if command -v pdftoppm >/dev/null; then
    pdftoppm -png -r 150 -singlefile "$out/summary.pdf" "$out/summary"
else
    gs -q -dSAFER -dBATCH -dNOPAUSE -dFirstPage=1 -dLastPage=1 -sDEVICE=png16m -r150 \
        -sOutputFile="$out/summary.png" "$out/summary.pdf"
fi
ls "$out"
