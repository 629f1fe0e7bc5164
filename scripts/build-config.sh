# The project's two build configurations, shared by the scripts (sourced).
# The one users run (scripts/run-app.sh); the suites run in it too, since a
# use-after-free inside Qt, which is not instrumented, shows only there.
release_config=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
# AddressSanitizer + UBSan; -O0 keeps the compile short, -g1 keeps line
# numbers in the sanitizer reports; the modules are shared libraries, so the
# instrumented code is on disk once rather than in every test executable.
sanitize_config=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DLIRABEL_SANITIZE=ON "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1"
                 -DLIRABEL_SHARED_MODULES=ON)
# A cache miss costs no second preprocessor run (ninja already asks for
# dependency files).
export CCACHE_DEPEND=1
# A clone in another folder hits the same cache: paths under the checkout are
# hashed relative to it, and the build folder's own path is left out.
export CCACHE_BASEDIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_NOHASHDIR=1
# The suites' precompiled header is cached too, and the files compiled with it.
export CCACHE_SLOPPINESS=pch_defines,time_macros
# A header saved while a file that includes it compiles would be stored with
# the object made from its old text, for every checkout sharing the cache to
# reuse (an old struct layout in a batch, say): by default ccache stores
# nothing whose headers are newer than the compile's start. That also leaves
# out a file compiled in the same second as its generated meta-object code or
# the precompiled header (about one suite file in seven), so a checkout that
# nothing edits while it builds (CI's fresh clone, .ci/run) skips the check.
if [ "${LIRABEL_UNTOUCHED_CHECKOUT:-}" = 1 ]; then
  CCACHE_SLOPPINESS+=,include_file_mtime,include_file_ctime
fi
# Each file's hash is kept by inode and timestamps: the ~280 MB precompiled
# header is hashed once per build, not again for every suite file that uses it
# (4 CPU-seconds per hit otherwise, ~0.05 s with it). A file rewritten with
# the same size within the clock's tick is not mistaken for the old one since
# ccache 4.7.4 (Debian 12 has 4.7.5).
export CCACHE_INODECACHE=true
