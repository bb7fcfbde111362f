#!/usr/bin/env bash
# Builds the benchmark build (optimised, no sanitizers, no tests), runs every
# benchmark and prints each ratio against its goal.
#
#   bash scripts/bench_ratios.sh            build, run everything, print the table
#   bash scripts/bench_ratios.sh --no-run   print the table from the last run's output
#
# Environment: BUILD_DIR (default build/bench), JOBS (default 3), STARTUP_RUNS
# (default 11). Each program's whole output is kept in $BUILD_DIR/ratios/.
set -euo pipefail

cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/bench}
jobs=${JOBS:-3}
out=$build/ratios
run=1
[[ ${1:-} == --no-run ]] && run=0

# The programs, in the order they run. bench_startup starts its three
# yardsticks itself.
programs=(
  bench_json bench_chat_fold bench_fleet_records bench_todo_sections bench_chat_history bench_chat_panel
  bench_screen_agent bench_pdf_preview bench_activity_feed bench_studio_entity_list bench_markdown bench_markdown_toc
  bench_home_tiles bench_nav_map bench_feedback bench_long_press bench_web_capture bench_vault_kdf
  bench_artifact_detail bench_thread_poll bench_tmux_panes bench_previews bench_recording_upload
  bench_user_scope bench_startup
)

if ((run)); then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVO_SANITIZE=OFF \
    -DHALVO_BUILD_TESTS=OFF -DHALVO_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j "$jobs" --target "${programs[@]}"
  mkdir -p "$out"
  for program in "${programs[@]}"; do
    echo "running $program" >&2
    case $program in
      bench_startup) args=("${STARTUP_RUNS:-11}") ;;
      bench_artifact_detail | bench_previews | bench_recording_upload | bench_screen_agent | \
        bench_studio_entity_list | bench_thread_poll | bench_tmux_panes | bench_user_scope) args=() ;;
      *) args=(--benchmark_counters_tabular=false) ;; # Google Benchmark: counters as name=value
    esac
    # Widgets benchmarks draw offscreen; a failed program leaves its rows empty.
    QT_QPA_PLATFORM=offscreen "$build/bench/$program" "${args[@]}" >"$out/$program.txt" 2>&1 ||
      echo "$program failed (see $out/$program.txt)" >&2
  done
  # Users run the program on an X server, where it also loads the X client
  # and the OpenGL libraries: start-up and memory again on one, and judged
  # by it.
  rm -f "$out/bench_startup_xcb.txt"
  if command -v xvfb-run >/dev/null; then
    echo "running bench_startup on an X server" >&2
    HALVO_BENCH_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
      "$build/bench/bench_startup" "${STARTUP_RUNS:-11}" >"$out/bench_startup_xcb.txt" 2>&1 ||
      echo "bench_startup on an X server failed (see $out/bench_startup_xcb.txt)" >&2
  else
    echo "xvfb-run not found: the X server's rows stay unmeasured" >&2
  fi
fi

# A Google Benchmark counter: the token name=value on the line of `bench`.
counter() { # file bench name
  awk -v bench="$2" -v name="$3" '$1 == bench {
      for (i = 2; i <= NF; ++i) if (index($i, name "=") == 1) { print substr($i, length(name) + 2); exit }
    }' "$out/$1.txt" 2>/dev/null
}
# A number printed by a program: the first number after `prefix` on its line.
after() { # file prefix
  grep -F -- "$2" "$out/$1.txt" 2>/dev/null | head -n1 | sed -E "s/.*$(printf '%s' "$2" | sed 's/[][\/.*^$()+?{}|]/\\&/g')[^0-9]*([0-9]+(\.[0-9]+)?).*/\1/"
}

printf '%-48s %-10s %-10s %s\n' "what" "goal" "measured" ""
row() { # label op goal value [beside: a figure shown after the verdict, not judged]
  local label=$1 op=$2 goal=$3 value=${4:-} beside=${5:-}
  if [[ -z $value ]]; then
    printf '%-48s %-10s %-10s %s\n' "$label" "$op $goal" "-" "not measured${beside:+ ($beside)}"
    return
  fi
  local met
  met=$(awk -v v="$value" -v g="$goal" -v op="$op" 'BEGIN {
      ok = (op == "<") ? (v < g) : (v <= g); print ok ? "met" : "MISSED" }')
  printf '%-48s %-10s %-10.3f %s\n' "$label" "$op $goal" "$value" "$met${beside:+ ($beside)}"
}

# Start-up and memory: judged on the X server against the typical program
# with the OpenGL share context (the floor there); the offscreen figure
# against the plain typical program is shown beside.
offscreen() { # what
  local value
  value=$(after bench_startup "ratio $1 / typical program (offscreen), $2")
  echo "offscreen: ${value:--}"
}
row "start-up to the sign-in / typical, X server" "<=" 1.10 \
  "$(after bench_startup_xcb 'ratio sign-in / typical program with OpenGL sharing (xcb), median of the runs:')" \
  "$(offscreen sign-in 'median of the runs:')"
row "start-up to the signed-in shell / typical, X" "<=" 1.10 \
  "$(after bench_startup_xcb 'ratio signed-in shell / typical program with OpenGL sharing (xcb), median of the runs:')" \
  "$(offscreen 'signed-in shell' 'median of the runs:')"
row "idle memory signed in / typical, X server" "<=" 2.0 \
  "$(after bench_startup_xcb 'ratio idle memory signed in / typical program with OpenGL sharing (xcb), resident:')" \
  "$(after bench_startup 'ratio idle memory signed in / typical program (offscreen), resident:' | sed 's/^/offscreen: /')"
row "chat fold, 10k lines, fold / parse" "<=" 0.5 "$(counter bench_chat_fold BM_FoldToParseRatio/10000 fold_to_parse)"
row "chat fold, 100k lines, fold / parse" "<=" 0.5 "$(counter bench_chat_fold BM_FoldToParseRatio/100000 fold_to_parse)"
row "fleet records, logs / parse" "<=" 1.2 "$(counter bench_fleet_records BM_ListingToParse/logs listing_to_parse)"
row "fleet records, logs floor (parse + local times)" "<=" 1.2 "$(counter bench_fleet_records BM_LogsFloor floor_to_parse)"
row "fleet records, tasks / parse" "<=" 1.2 "$(counter bench_fleet_records BM_ListingToParse/tasks listing_to_parse)"
row "fleet records, tasks floor (parse + texts)" "<=" 1.2 "$(counter bench_fleet_records BM_TasksFloor floor_to_parse)"
row "fleet records, machines / parse" "<=" 1.2 "$(counter bench_fleet_records BM_ListingToParse/machines listing_to_parse)"
row "session of 5,000 messages / of 20, open" "<=" 1.2 "$(counter bench_chat_panel BM_PanelOpenToFirstPaint/5000/iterations:10 open_ratio)"
row "to-do sections, 500 to-dos / bare sort" "<" 10 "$(counter bench_todo_sections BM_SectionsAgainstBareSort sections_to_sort)"
row "20 MB PDF, first page / bare" "<=" 1.5 "$(counter bench_pdf_preview BM_PdfFirstPage/iterations:5 first_page_ratio)"
row "chat-tab rebuild, 5,000 messages / bare pass" "<" 3 "$(after bench_screen_agent 'rebuild_to_pass')"
row "activity feed, refresh / parse" "<" 3 "$(counter bench_activity_feed BM_ActivityRefreshOf100 ratio)"
row "studio entity list / bare YAML" "<=" 1.5 "$(after bench_studio_entity_list 'ratio:')"
row "home tiles, first paint / bare paint" "<" 4 "$(counter bench_home_tiles BM_HomeFirstPaint/iterations:10 ratio)"
row "navigation map, level 2 / bare paint" "<=" 1.5 "$(counter bench_nav_map BM_MapFrame/2/iterations:20 ratio)"
row "long press, 1280 x 800 / bare capture" "<=" 1.2 "$(counter bench_long_press BM_HoldToSheet/1280/800/iterations:6 ratio)"
row "web capture / bare PNG" "<" 2 "$(counter bench_web_capture BM_WebCapture/iterations:10 capture_ratio)"
row "vault key derivation / bare call" "<=" 1.05 "$(counter bench_vault_kdf BM_DeriveToRawRatio/iterations:7 derive_to_raw)"
row "artifact detail / bare GETs" "<" 1.2 "$(after bench_artifact_detail 'ratio:')"

echo
echo "Figures without a ratio goal (whole output in $out/):"
for program in bench_screen_agent bench_thread_poll bench_tmux_panes bench_previews bench_recording_upload bench_user_scope bench_startup bench_startup_xcb; do
  [[ -f $out/$program.txt ]] || continue
  echo "$program:"
  grep -v -E '^(running|[-]+$|Benchmark )' "$out/$program.txt" | grep -E '[0-9]' | sed 's/^/  /'
done
