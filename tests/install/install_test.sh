#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it as a user would: the
# programs and man pages, a project of its own finding the library with
# find_package(vcover) and with pkg-config, and the Python module.
#
#   install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR LIBDIR PYTHON_DIR MAN_PAGES
set -euo pipefail
build=$1 source=$2 work=$3 libdir=$4 python_dir=$5 man_pages=$6
prefix=$work/prefix
petersen=$source/tests/fixtures/petersen.dimacs
fail() { echo "install test: $*" >&2; exit 1; }
# Whether a command's whole output holds a line matching a pattern. Not a
# pipe into grep -q: grep would stop reading at the match, and the program,
# cut off, fail the pipeline.
prints() {
  local pattern=$1 out
  shift
  out=$("$@") || return 1
  grep -q -- "$pattern" <<< "$out"
}

rm -rf "$work"
mkdir -p "$work"
# Logs are shown only when a step fails.
quietly() {
  local log=$1
  shift
  "$@" > "$log" 2>&1 || { cat "$log" >&2; fail "$* failed"; }
}
quietly "$work/install.log" cmake --install "$build" --prefix "$prefix"

for program in vcover vcsolve vcbench; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
prints "^c Best found vertex cover size = 6$" "$prefix/bin/vcover" "$petersen" 6 1 5 ||
  fail "the installed vcover does not solve the Petersen graph"
prints "^vcsolve " "$prefix/bin/vcsolve" --version || fail "vcsolve --version"
# vcbench finds its code through its own place and vcsolve beside it.
prints "usage: vcbench" env -C "$work" PATH=/usr/bin:/bin VCBENCH_SOLVER= \
  "$prefix/bin/vcbench" --help || fail "the installed vcbench does not start"
for page in $man_pages; do
  [ -s "$prefix/share/man/man1/$page.1" ] || fail "man page $page.1 missing"
done
[ -s "$prefix/include/vcover/vcover.hpp" ] || fail "the public header is missing"

# A project of its own, through the CMake package.
quietly "$work/configure.log" cmake -S "$source/examples" -B "$work/example" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release
quietly "$work/build.log" cmake --build "$work/example"
prints "^cover size 6" "$work/example/cover_graph" "$petersen" 2 ||
  fail "the example built against the installed package gives no cover of 6"

# The same through pkg-config.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
flags=$(pkg-config --cflags --libs vcover) || fail "pkg-config vcover"
g++ -std=c++17 -o "$work/cover_graph_pc" "$source/examples/cover_graph.cpp" \
  $flags
prints "^cover size 6" env LD_LIBRARY_PATH="$prefix/$libdir" \
  "$work/cover_graph_pc" "$petersen" 2 || fail "the pkg-config build gives no cover of 6"

# The Python module, from the installed package only.
if [ -n "$python_dir" ]; then
  (cd "$work" && PYTHONPATH=$prefix/$python_dir PYTHONDONTWRITEBYTECODE=1 \
     /usr/bin/python3 -c '
import vcover
assert vcover.__file__.startswith("'"$prefix"'"), vcover.__file__
assert vcover.solve([("x", "y"), ("y", "z")]).cover == {"y"}
') || fail "the installed Python module"
fi
echo "install test: all installed pieces work from $prefix"
