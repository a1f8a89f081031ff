#!/usr/bin/env bash
# The Octave package end to end: scripts/package makes it, and pkg install
# compiles and installs it into a scratch prefix, with both package lists
# in scratch files (HOME too is a scratch folder, so nothing reaches the
# user's own packages, nor, run as root, the system's); package_install.m
# installs it -local and -global, checks what a user sees and uninstalls it
# the same way.
# usage: test_package.sh OCTAVE_CLI SCRATCH_DIR     (exit 77: skipped)
set -euo pipefail
octave=$1
scratch=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

rm -rf "$scratch"
mkdir -p "$scratch/home"
tarball=$("$root/scripts/package" "$scratch")
echo "package: $tarball"
HOME=$scratch/home "$octave" --norc --quiet --no-window-system \
  "$root/tests/octave/package_install.m" "$tarball" "$scratch" "$(head -n 1 "$root/VERSION")"
