#!/usr/bin/env bash
# Installs what is missing, builds, and starts Wavelorn with the arguments given.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/build.sh
exec "$BUILD_DIR/bin/wavelorn" "$@"
