#!/usr/bin/env bash
# Installs the Debian packages a job needs:
#   install-deps.sh build   the build of both programs and the main job
#   install-deps.sh test    that, and what only the tests, the data checks,
#                           the fuzzing and the benchmarks use
set -euo pipefail
build=(build-essential cmake pkg-config libgd-dev libsdl2-dev)
test=(libgtest-dev libbenchmark-dev xvfb xauth rocketcea python3 clang-14 libclang-rt-14-dev valgrind time)
case "${1:-}" in
  build) pkgs=("${build[@]}") ;;
  test) pkgs=("${build[@]}" "${test[@]}") ;;
  *) echo "usage: $0 build|test" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
