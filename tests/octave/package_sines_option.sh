#!/usr/bin/env bash
# The package's Makefile and DFTPICK_PORTABLE_SINES in the environment of
# pkg install, as make runs it (make -n: nothing is built): 1 puts
# -DDFTPICK_PORTABLE_SINES=1 on each module's mkoctfile line, 0 or none
# leaves it off every line, and any other value stops make with its message.
# usage: package_sines_option.sh OCTAVE_CLI SCRATCH_DIR
set -euo pipefail
octave=$1
scratch=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

rm -rf "$scratch"
mkdir -p "$scratch"
tarball=$("$root/scripts/package" "$scratch")
tar -C "$scratch" -xzf "$tarball"
src=$(find "$scratch" -mindepth 2 -maxdepth 2 -type d -name src)
modules=$(find "$root/gateway" -maxdepth 1 -name '*.cpp' | wc -l)
flag=-DDFTPICK_PORTABLE_SINES=1
status=0

# lines ENV...: the module lines make would run with the environment ENV.
lines() {
  (cd "$src" && env "$@" make -n MKOCTFILE=mkoctfile OCTAVE="$octave") | grep -e ' --mex ' || true
}
for setting in "DFTPICK_PORTABLE_SINES=1" "DFTPICK_PORTABLE_SINES=0" "-u DFTPICK_PORTABLE_SINES"; do
  # shellcheck disable=SC2086  # "-u NAME" is two words
  shown=$(lines $setting)
  count=$(grep -c . <<<"$shown" || true)
  with=$(grep -c -e " $flag " <<<"$shown" || true)
  want=0
  [[ $setting == *=1 ]] && want=$count
  if ((count != modules || with != want)); then
    echo "env $setting: $count module lines ($modules modules), $with with $flag (want $want):"
    echo "$shown"
    status=1
  else
    echo "env $setting: $count module lines, $with with $flag"
  fi
done
if out=$(cd "$src" && DFTPICK_PORTABLE_SINES=yes make -n MKOCTFILE=mkoctfile OCTAVE="$octave" 2>&1); then
  echo "DFTPICK_PORTABLE_SINES=yes: make went on:"; echo "$out"; status=1
elif [[ $out != *"DFTPICK_PORTABLE_SINES must be 0 or 1"* ]]; then
  echo "DFTPICK_PORTABLE_SINES=yes: make stopped, but not with the Makefile's message:"; echo "$out"
  status=1
else
  echo "DFTPICK_PORTABLE_SINES=yes: refused"
fi
rm -rf "$scratch"
exit $status
