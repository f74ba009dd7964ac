#!/usr/bin/env bash
# Runs the browser test against a built page: web/run-test.sh SITE_FOLDER
# Installs the test's one npm package (playwright-core, pinned by package-lock.json) when missing;
# the browser is Debian's chromium (or CHROMIUM=path).
set -euo pipefail
WEB_DIR="$(cd "$(dirname "$0")" && pwd)"
site="$(cd "${1:?usage: web/run-test.sh SITE_FOLDER}" && pwd)"
if [ ! -d "$WEB_DIR/node_modules/playwright-core" ]; then
  (cd "$WEB_DIR" && npm ci --no-audit --no-fund --loglevel=error)
fi
export FLARNWICK_SITE="$site"
cd "$WEB_DIR"
exec node --test --test-reporter=spec browser.test.mjs
