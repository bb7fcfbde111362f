#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks what a desktop needs of
# it and starts the installed program offscreen until it has drawn its window.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

desktop="$prefix/share/applications/halvo-ai-kavra.desktop"
desktop-file-validate "$desktop"
test -s "$prefix/share/icons/hicolor/scalable/apps/halvo-ai-kavra.svg"
program="$prefix/bin/halvo_ai_kavra_app"
test -x "$program"

# The application library comes from the prefix, through a run path relative
# to the program, never from the build tree.
runpath=$(readelf -d "$program" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
case "$runpath" in
  *'$ORIGIN'*) ;;
  *) echo "run path without \$ORIGIN: $runpath" >&2; exit 1 ;;
esac
if [[ "$runpath" == *"$build"* ]]; then
  echo "run path points into the build tree: $runpath" >&2; exit 1
fi
resolved=$(ldd "$program" | awk '/libApp\.so/ { print $3 }')
case "$resolved" in
  "$prefix"/*) ;;
  *) echo "libApp.so resolves to '$resolved', not inside $prefix" >&2; exit 1 ;;
esac

# The modules it loads when first needed lie beside the application library,
# each with its entry.
libdir=$(dirname "$resolved")
for entry in libhalvo_media.so:halvo_media_text_to_speech libhalvo_keystore.so:halvo_keystore_make \
             libhalvo_markdown.so:halvo_markdown_render \
             libhalvo_webview.so:halvo_create_preview_web_view; do
  module=${entry%%:*} symbol=${entry#*:}
  test -s "$libdir/$module" || { echo "module $module is not installed beside libApp.so" >&2; exit 1; }
  if [ -n "$symbol" ] && ! nm -D --defined-only "$libdir/$module" | grep -q " $symbol\$"; then
    echo "module $module lacks its entry $symbol" >&2; exit 1
  fi
done

# Start it with a home of its own; it writes a screenshot once its window is up.
export HOME="$prefix/home" XDG_CONFIG_HOME="$prefix/home/.config" XDG_DATA_HOME="$prefix/home/.local/share"
export XDG_CACHE_HOME="$prefix/home/.cache" XDG_RUNTIME_DIR="$prefix/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
shot="$prefix/started.png"
QT_QPA_PLATFORM=offscreen HALVO_SCREENSHOT="$shot" "$program" >"$prefix/out.log" 2>&1 &
pid=$!
for _ in $(seq 1 200); do
  [ -s "$shot" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the installed program ended early:" >&2; cat "$prefix/out.log" >&2; exit 1
  fi
  sleep 0.1
done
if [ ! -s "$shot" ]; then
  echo "the installed program drew no window within 20 s:" >&2; cat "$prefix/out.log" >&2; exit 1
fi
# Asked to end as a session ends it, it ends cleanly, its leak check included.
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
if [ "$status" != 0 ]; then
  echo "the installed program did not end cleanly on SIGTERM (status $status):" >&2; cat "$prefix/out.log" >&2; exit 1
fi
# The build identifier is printed once at start.
count=$(grep -c '^\[HALVO\] #0.local$' "$prefix/out.log" || true)
if [ "$count" != 1 ]; then
  echo "expected '[HALVO] #0.local' once, found it $count times:" >&2; cat "$prefix/out.log" >&2; exit 1
fi
echo "installed copy started from $prefix"
