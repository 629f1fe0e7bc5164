"""The frame every Orca check runs in: a private X server, accessibility bus
and Orca, lirabel started on a book, the walk, and on failure what lirabel
and Orca said (the scratch folder, with Orca's debug log, is kept then)."""

import os
import shutil
import subprocess
import sys
import tempfile

from desktop_session import (Processes, Screen, WalkFailure, WalkTimeout, XKeyboard, activate_as_window_manager,
                             describe_end, lirabel_env, log, session_env, start_accessibility_bus, start_watchdog,
                             start_xvfb)
from orca_session import Orca


def write_settings(env, translation=None):
    """Lirabel past its welcome, translating into translation when given."""
    folder = os.path.join(env['XDG_CONFIG_HOME'], 'Lirabel')
    os.makedirs(folder)
    lines = ['[General]', 'lirabel.welcome.completed=true']
    if translation:
        lines.append('lirabel.language.translation=' + translation)
    with open(os.path.join(folder, 'Lirabel.ini'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


def wait_for_the_library(screen, display):
    """The library shown in the main window, which a window manager has made
    active: Orca then follows it."""
    screen.wait('the library shown', lambda: screen.named('Bibliothèque', ('list',)), 60)
    screen.wait('the main window active', lambda: activate_as_window_manager(display, 'Lirabel')
                and screen.has_state(screen.windows()[0], screen.pyatspi.STATE_ACTIVE))


def run(usage, prefix, check_seconds, prepare, walk, **orca_options):
    """Runs one check and exits with its status. prepare(scratch, env)
    writes what lirabel starts with and returns the book to open and the
    folder to start in (None: this one); walk(screen, orca, env) is the check."""
    if len(sys.argv) != 2:
        sys.exit(usage)
    lirabel = sys.argv[1]
    scratch = tempfile.mkdtemp(prefix=prefix)
    processes = Processes()
    watchdog = start_watchdog(check_seconds, processes)
    status = 1
    orca = None
    try:
        env = session_env(scratch)
        env['DISPLAY'] = start_xvfb(processes, env)
        start_accessibility_bus(processes, env)
        os.environ['DISPLAY'] = env['DISPLAY']
        import pyatspi  # after the bus is up: it connects at once

        book, started_in = prepare(scratch, env)
        orca = Orca(processes, env, scratch, **orca_options)
        app_log = open(os.path.join(scratch, 'lirabel.log'), 'w')
        app = processes.start([lirabel, book], lirabel_env(env), cwd=started_in, stdout=app_log,
                              stderr=subprocess.STDOUT)
        screen = Screen(pyatspi, 'Lirabel', XKeyboard(env['DISPLAY']))
        screen.display = env['DISPLAY']
        screen.wait('lirabel on the accessibility bus', lambda: app.poll() is None and screen.application(), 60)
        walk(screen, orca, env)
        if app.poll() is not None:
            raise WalkFailure('lirabel ended during the check (%s)' % app.returncode)
        log('PASS')
        status = 0
    except (WalkFailure, WalkTimeout) as failure:
        log('FAIL:', failure)
        if processes.xvfb is not None:
            log('the check\'s Xvfb', describe_end(processes.xvfb))
    finally:
        watchdog.cancel()
        processes.stop_all()
        if status != 0:
            for name, path in (('lirabel', os.path.join(scratch, 'lirabel.log')),
                               ('Orca', os.path.join(scratch, 'orca', 'orca.out'))):
                if os.path.exists(path):
                    with open(path, encoding='utf-8', errors='replace') as f:
                        log('%s said:' % name, f.read()[-3000:])
            if orca:
                log('Orca spoke:', orca.spoken()[-40:])
        # A failure keeps Orca's debug log, the one account of what it did with each event.
        if os.environ.get('LIRABEL_ORCA_KEEP') or status != 0:
            log('kept in', scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    sys.exit(status)
