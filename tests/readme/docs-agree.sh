#!/usr/bin/env bash
# Holds the pages to what they describe, so that a stage added, renamed or
# moved, or a doc renamed, fails here rather than misleading a reader:
# docs/testing.md's table and scripts/test.sh's header name the stages that
# `scripts/test.sh --list` runs, in its order; .ci/run runs the command
# README gives; every relative link and picture in README and docs/ names a
# file of this tree; and every page in docs/ is linked from README or
# another page.
# Usage: docs-agree.sh [REPO]   (default: this tree)
set -euo pipefail
repo=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
cd "$repo"
passed=0 failed=0
same() {
  local what=$1 expected=$2 found=$3
  if [ "$expected" = "$found" ]; then
    echo "$what: $(echo "$found" | wc -l) in order"
    passed=$((passed + 1))
  else
    echo "FAILED: $what"
    diff <(echo "$expected") <(echo "$found") | sed 's/^/    /' || true
    failed=$((failed + 1))
  fi
}

listed=$(bash scripts/test.sh --list | awk '{print $1}')
[ -n "$listed" ] || { echo "scripts/test.sh --list names no stage"; exit 1; }
same "docs/testing.md's stages are --list's" "$listed" \
  "$(sed -n 's/^| `\([a-z0-9-]*\)` | .*/\1/p' docs/testing.md)"
same "scripts/test.sh's header names --list's stages" "$listed" \
  "$(sed -n '/^# The stages, in the order they run/,/^# Each stage/p' scripts/test.sh | sed '1d;$d; s/^#//' |
     tr ',' '\n' | tr -d ' ' | grep -v '^$')"

# CI runs the command README gives for running every test.
ci=$(sed -n 's/^exec //p' .ci/run)
if [ -n "$ci" ] && awk -v ci="$ci" '$0 == ci || index($0, ci " ") == 1 {found = 1} END {exit !found}' README.md; then
  echo "CI runs README's command: $ci"
  passed=$((passed + 1))
else
  echo "FAILED: .ci/run runs '${ci:-nothing}', which README's commands do not give"
  failed=$((failed + 1))
fi

problems=$(python3 - <<'PY'
import glob, os, re
pages = ['README.md'] + sorted(glob.glob('docs/*.md'))
linked = set()
for page in pages:
    text = open(page).read()
    # Links and pictures outside code blocks and code spans.
    text = re.sub(r'```.*?```', '', text, flags=re.S)
    text = re.sub(r'`[^`\n]*`(?!\])', '', text)
    for target in re.findall(r'\]\(([^)\s]+)\)', text):
        if re.match(r'[a-z]+:', target) or target.startswith('#'):
            continue
        path = os.path.normpath(os.path.join(os.path.dirname(page), target.split('#')[0]))
        linked.add(path)
        if not os.path.exists(path):
            print('%s links to %s, which is not there' % (page, target))
for page in pages[1:]:
    if page not in linked:
        print('%s is linked from no page' % page)
PY
)
if [ -z "$problems" ]; then
  echo "every link in README and docs/ resolves, and every page in docs/ is linked"
  passed=$((passed + 1))
else
  echo "FAILED: links"
  echo "$problems" | sed 's/^/    /'
  failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
