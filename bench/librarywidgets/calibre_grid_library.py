#!/usr/bin/env python3
"""A loopback calibre-server over a generated library with covers, for the grid bench.

  calibre_grid_library.py setup STATE_DIR LIBRARY_DIR COUNT COVERS_DIR
  calibre_grid_library.py teardown STATE_DIR

setup builds LIBRARY_DIR once (COUNT books, covers taken in turn from
COVERS_DIR; kept for the next runs), starts calibre-server on 127.0.0.1
without authentication and writes STATE_DIR/servers.json like the test
fixture; teardown stops it.
"""
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tests', 'fixtures', 'calibre'))
import calibre_fixture as fixture  # noqa: E402


def build(state, library, count, covers):
    stamp = os.path.join(library, 'lirabel-bench-complete')
    if os.path.exists(stamp):
        return
    shutil.rmtree(library, ignore_errors=True)
    print('building a calibre library of %d books with covers in %s…' % (count, library), flush=True)
    subprocess.run(['calibre-debug', '-e', os.path.join(HERE, 'build_cover_library.py'), library, str(count), covers],
                   check=True, stdout=subprocess.DEVNULL, env=fixture.calibre_environment(state))
    open(stamp, 'w').close()


def setup(state, library, count, covers):
    fixture.teardown(state)
    shutil.rmtree(state, ignore_errors=True)
    os.makedirs(state)
    build(state, library, count, covers)
    userdb = os.path.join(state, 'users.sqlite')
    fixture.add_user(state, userdb, fixture.USER, fixture.PASSWORD)
    port, process = fixture.start_server(state, 'none', [library], userdb)
    servers = {'none': {'port': port, 'pid': process.pid, 'url': 'http://127.0.0.1:%d' % port}}
    fixture.write_state(state, servers)
    try:
        fixture.wait_until_ready(port, process, time.time() + 120)
    except Exception:
        fixture.teardown(state)
        raise


def main():
    if len(sys.argv) >= 6 and sys.argv[1] == 'setup':
        setup(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]), int(sys.argv[4]), os.path.abspath(sys.argv[5]))
    elif len(sys.argv) == 3 and sys.argv[1] == 'teardown':
        fixture.teardown(os.path.abspath(sys.argv[2]))
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
