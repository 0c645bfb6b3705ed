#!/bin/sh
# Two package builds of the checkout from scratch give the same bytes
# (scripts/package --check-reproducible, which rebuilds build-package/ and
# build-package-again/). Two full builds without the compiler cache take far
# longer than the rest of the suite, so it runs only when asked for:
#   MORVEX_CHECK_REPRODUCIBLE=1 ctest -L package-build
# usage: check-reproducible.sh SOURCE_DIR
if [ "${MORVEX_CHECK_REPRODUCIBLE:-}" != 1 ]; then
  echo "skipped: builds the packages twice from scratch; run with MORVEX_CHECK_REPRODUCIBLE=1"
  exit 77
fi
exec "$1/scripts/package" --check-reproducible
