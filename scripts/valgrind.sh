#!/usr/bin/env bash
# The native suite (the native-debug build) under valgrind's memcheck: fails on any memory error
# and on any leak. The loads of the suite are made smaller, since valgrind runs every thread on
# one core.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
ardune_install_packages valgrind
ardune_build native-debug

export ARDUNE_LOAD_DIVISOR=10
for suite in build/native-debug/tests/sim_tests build/native-debug/tests/ardune_tests; do
  echo "=== valgrind: $suite"
  valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --fair-sched=yes \
    --suppressions=scripts/valgrind.supp \
    "$suite" --gtest_brief=1
done
