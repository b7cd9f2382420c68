#!/usr/bin/env bash
# The browser build plays as the native one: for the same seed, input and store, the runner built
# for WebAssembly (under node) writes the same trace as the native runner, line for line. Only the
# real-time stamps and the built-in player's finger coordinates may differ (the compilers round
# its aim's float maths differently, by up to 12 px).
# Usage: browser_traces.sh NATIVE_SIM WASM_SIM_JS ASSETS_TEST_DATA
set -uo pipefail
native=$1 browser=$2 data=$3
if [ ! -x "$native" ]; then
  echo "no native runner at $native: build the release tree first"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A trace with what may differ taken out: the clock, and where the built-in player's finger is
# (so also whether it moved in a frame: a drag line is written only when it did).
comparable() {
  sed -E -e 's/,"rt":[0-9.]+//' -e '/"kind":"bot","what":"drag"/d' \
    -e '/"kind":"bot"/s/"x":[-0-9.e]+,"y":[-0-9.e]+/"x":_,"y":_/' "$1"
}

failed=0
run_case() {
  local name=$1
  shift
  for build in native browser; do
    rm -f "$scratch/store-$build.txt"
    local cmd=("$native")
    [ "$build" = browser ] && cmd=(node --no-experimental-fetch "$browser")
    "${cmd[@]}" "$@" --store "$scratch/store-$build.txt" --trace "$scratch/$name-$build.trace" \
      >"$scratch/$name-$build.out" 2>&1
    echo $? >"$scratch/$name-$build.rc"
  done
  if ! cmp -s "$scratch/$name-native.rc" "$scratch/$name-browser.rc"; then
    echo "$name: the native runner exits $(cat "$scratch/$name-native.rc"), the browser's $(cat "$scratch/$name-browser.rc")"
    cat "$scratch/$name-browser.out"
    failed=1
    return
  fi
  comparable "$scratch/$name-native.trace" >"$scratch/$name-native.cmp"
  comparable "$scratch/$name-browser.trace" >"$scratch/$name-browser.cmp"
  local lines
  lines=$(wc -l <"$scratch/$name-native.cmp")
  if [ "$lines" -lt 30 ]; then
    echo "$name: only $lines trace lines: the run did not play"
    failed=1
  elif ! diff -q "$scratch/$name-native.cmp" "$scratch/$name-browser.cmp" >/dev/null; then
    echo "$name: the traces differ (native <, browser >):"
    diff "$scratch/$name-native.cmp" "$scratch/$name-browser.cmp" | head -20
    failed=1
  elif ! cmp -s "$scratch/store-native.txt" "$scratch/store-browser.txt"; then
    echo "$name: the saved stores differ"
    diff "$scratch/store-native.txt" "$scratch/store-browser.txt"
    failed=1
  else
    echo "$name: $lines lines alike"
  fi
}

run_case boot-and-menu --seconds 20 --seed 3
run_case bot-wins-the-fight --scene FightDemo --bot --seconds 120 --seed 11
run_case menu-ad-and-mission --seconds 30 --seed 5 --input "$data/ad_cover_menu_input.json"
run_case bot-on-another-seed --scene FightDemo --bot --seconds 60 --seed 12345
exit $failed
