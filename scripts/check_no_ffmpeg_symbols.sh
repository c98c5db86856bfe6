#!/usr/bin/env bash
# Fails when any built program or library of the project references an FFmpeg
# symbol: the codec libraries must be reached only through the run-time table.
set -euo pipefail
build=${1:?build folder}
status=0
while IFS= read -r -d '' f; do
  file -b "$f" | grep -q '^ELF' || continue
  hits=$(nm -D --undefined-only "$f" 2>/dev/null |
    awk '{print $NF}' | grep -E '^(av|avio|avcodec|avformat|avfilter|avutil|avsubtitle|sws|swr|swscale|swresample)_' || true)
  if [ -n "$hits" ]; then
    echo "$f references FFmpeg symbols:"; echo "$hits" | head -5 | sed 's/^/  /'
    status=1
  fi
done < <(find "$build" -type f \( -perm -u+x -o -name '*.so' \) -not -path '*/CMakeFiles/*' -print0)
exit $status
