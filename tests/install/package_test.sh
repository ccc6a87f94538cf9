#!/usr/bin/env bash
# Builds the Debian package from the build tree (CPack, as `make package`
# does in a tree of its own), checks what it holds and declares, and runs
# the programs and the Python module from its unpacked contents.
#
#   package_test.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1 source=$2 work=$3
fail() { echo "package test: $*" >&2; exit 1; }
# A command's whole output holds a line matching pattern (see install_test.sh).
prints() {
  local pattern=$1 out
  shift
  out=$("$@") || return 1
  grep -q -- "$pattern" <<< "$out"
}

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/vcover_*.deb) || fail "no .deb written"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in "libc6 " "libstdc++6 " "zlib1g " "python3 "; do
  case "$depends" in *"$needed"*) ;; *) fail "Depends lacks $needed: $depends" ;; esac
done

dpkg-deb -c "$deb" | awk '{print $6}' > "$work/contents"
for file in bin/vcover bin/vcsolve bin/vcbench include/vcover/vcover.hpp \
            libvcover.so.0.1 pkgconfig/vcover.pc cmake/vcover/vcoverConfig.cmake \
            man/man1/vcover.1 vcover/__init__.py; do
  grep -q "$file\$" "$work/contents" || fail "the package lacks $file"
done

dpkg-deb -x "$deb" "$work/root"
prefix=$(dirname "$(dirname "$(find "$work/root" -path '*/bin/vcover')")")
prints "^c Best found vertex cover size = 6$" "$prefix/bin/vcover" \
  "$source/tests/fixtures/petersen.dimacs" 6 1 5 || fail "the packaged vcover"
module=$(find "$work/root" -path '*-packages/vcover/__init__.py')
if [ -n "$module" ]; then
  (cd "$work" && PYTHONPATH=$(dirname "$(dirname "$module")") \
     PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import vcover
assert vcover.max_clique([(1, 2), (2, 3), (1, 3), (3, 4)]).nodes == {1, 2, 3}
') || fail "the packaged Python module"
fi
echo "package test: $(basename "$deb") holds and runs everything"
