#!/usr/bin/env bash
# Checks the floors of src/: platform, components, core, the subsystems, main.
# A header may only be included from its own floor or a floor above it.
set -uo pipefail
cd "$(dirname "$0")/../src"

subsystems=()
for d in */; do
  d=${d%/}
  case $d in components|platform|core|main) ;; *) subsystems+=("$d") ;; esac
done
above_components=$(IFS='|'; echo "core|main|${subsystems[*]}")
above_core=$(IFS='|'; echo "main|${subsystems[*]}")

status=0
report() { # pattern, files..., message
  local pattern=$1 message=$2; shift 2
  local hits
  hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($pattern)/" "$@" 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "$message:"; echo "$hits"; status=1
  fi
}
report "$above_components" "components/ and platform/ include a header of a floor above them" components platform
report "$above_core" "core/ includes a subsystem or main/ header" core
others=()
for d in */; do [ "$d" != main/ ] && others+=("${d%/}"); done
report main "only main/ includes main/ headers" "${others[@]}"
[ $status -eq 0 ] && echo "layers: ok"
exit $status
