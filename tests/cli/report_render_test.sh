#!/bin/sh
# The page of vantix report --html as a browser shows it: headless Chromium
# takes a screenshot of the fixture report's page, which must be there and
# show the charts (their bar colours), not a blank page. Exits 77 (skipped)
# where chromium or python3 is missing.
#   report_render_test.sh VANTIX FIXTURE
set -eu
vantix=$1
fixture=$2
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "report_render_test: skipped: no chromium here (Debian: apt-get install chromium)"
  exit 77
fi
if ! command -v python3 >/dev/null; then
  echo "report_render_test: skipped: no python3 here to read the screenshot"
  exit 77
fi
fail() { echo "report_render_test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$vantix" report --html "$work/summary.html" "$fixture" >/dev/null || fail "vantix report --html exits $?"
# Chromium will not start as root without it; a user's run keeps the sandbox.
sandbox=
[ "$(id -u)" != 0 ] || sandbox=--no-sandbox
timeout 120 "$browser" --headless --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync $sandbox --user-data-dir="$work/profile" \
  --screenshot="$work/page.png" --window-size=1200,1400 "file://$work/summary.html" >"$work/chromium.log" 2>&1 ||
  { cat "$work/chromium.log" >&2; fail "chromium failed"; }
[ -s "$work/page.png" ] || { cat "$work/chromium.log" >&2; fail "chromium made no screenshot"; }
python3 "$(dirname "$0")/png_colours.py" "$work/page.png" 1200 1400 \
  '#2e7d32:10000' '#1565c0:20000' '#c62828:5000' '#202020:5000' || fail "the screenshot does not show the page"
echo "report_render_test: the page renders: $(wc -c <"$work/page.png") bytes of screenshot"
