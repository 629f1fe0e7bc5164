#!/usr/bin/python3
"""Orca, Debian's screen reader, hears a PDF book's reader open.

Starts its own Xvfb, accessibility bus and Orca (speech written down, no
sound), then lirabel with a book of many pages opened from the desktop.
"Lire (PDF)" on the book's sheet opens the reader: every accessibility
event lirabel sends until it is quiet again is counted, kind by kind, and
must stay few (Orca handles each in turn, and a flood of them left it a
second behind the keys); Orca says the reader's name and its page, never
the sheet under it as "1 unfocused dialog"; "Numéro de page" is said as the
keys reach it. Escape closes the reader: the sheet is active again, its
name said, and closed in its turn it leaves the main window active.

Usage: orca_opens_the_reader.py LIRABEL_EXECUTABLE
"""

import collections
import os
import time

from desktop_session import (ESCAPE, STEP_SECONDS, WalkFailure, log, open_card_with_keyboard)
import orca_check
from pdf_book import write_pdf

CHECK_SECONDS = 300
BOOK_TITLE = 'Les Saisons du verger'
PAGE_COUNT = 40
LETTER_G = 0x67
# Orca falls behind past a few dozen events at once; the reader opening
# needs far fewer (a window, its focus, its page), with room for a loaded machine.
MOST_EVENTS = 60
QUIET_SECONDS = 3


def page_lines(number):
    return ['Chapitre %d, où le verger change de saison.' % number,
            'Les pommes mûrissent lentement sous le soleil de la page %d.' % number,
            'Le jardinier compte les arbres et reprend son chemin.']


def events_until_quiet(recorder):
    """The events received until none came for QUIET_SECONDS."""
    deadline = time.monotonic() + STEP_SECONDS
    count, quiet_since = 0, time.monotonic()
    while time.monotonic() - quiet_since < QUIET_SECONDS and time.monotonic() < deadline:
        time.sleep(0.1)
        now = len(recorder.received())
        if now != count:
            count, quiet_since = now, time.monotonic()
    return recorder.received()


def tally(events):
    kinds = collections.Counter(event.type for event in events)
    return ', '.join('%s %d' % (kind, n) for kind, n in kinds.most_common())


def active_window(screen, role, name):
    """The application's window of that role and name, when it is the active one."""
    for window in screen.windows():
        try:
            if window.getRoleName() == role and window.name == name \
                    and screen.has_state(window, screen.pyatspi.STATE_ACTIVE):
                return window
        except Exception:
            pass
    return None


def check(screen, orca, env):
    pyatspi = screen.pyatspi
    orca_check.wait_for_the_library(screen, env['DISPLAY'])
    open_card_with_keyboard(screen, BOOK_TITLE)
    read = screen.wait_named('Lire (PDF)')
    orca.until_quiet()

    log('the reader opened from the sheet')
    recorder = screen.listen(['object', 'window', 'focus'], None)
    orca.mark()
    screen.act(read, 'Press')
    page = screen.wait('the page', lambda: screen.find_all(lambda node: node.getRoleName() == 'document frame'),
                       60)[0]
    screen.wait('the page focused', lambda: screen.has_state(page, pyatspi.STATE_FOCUSED))
    events = events_until_quiet(recorder)
    recorder.stop()
    log('lirabel sent %d events as the reader opened: %s' % (len(events), tally(events)))
    named = 'Page 1 sur %d, %s' % (PAGE_COUNT, BOOK_TITLE)
    said = orca.wait_to_say('the reader and its page', lambda said: any(named in utterance for utterance in said))
    said = orca.until_quiet()
    stale = [utterance for utterance in said if 'unfocused dialog' in utterance]
    if stale:
        raise WalkFailure('Orca named the sheet under the reader: %s' % stale)
    if len(events) > MOST_EVENTS:
        raise WalkFailure('the reader opened with %d events (at most %d): %s' % (len(events), MOST_EVENTS,
                                                                                 tally(events)))

    log('the page number field said as the keys reach it')
    orca.mark()
    screen.control_key(LETTER_G)
    orca.wait_to_say('the page number field', lambda said: any('Numéro de page' in utterance for utterance in said))
    screen.key(ESCAPE)
    screen.wait('the keys back on the page', lambda: screen.has_state(page, pyatspi.STATE_FOCUSED))

    log('the reader closed, then the sheet: each hands the keys back')
    orca.mark()
    screen.key(ESCAPE)
    sheet = screen.wait('the sheet active again', lambda: active_window(screen, 'dialog', BOOK_TITLE))
    orca.wait_to_say('the sheet', lambda said: any(utterance.startswith(BOOK_TITLE + ' dialog') for utterance in said))
    screen.key(ESCAPE)
    screen.wait('the main window active, the sheet gone', lambda: active_window(screen, 'frame', 'Lirabel')
                and not screen.showing(sheet))


def prepare(scratch, env):
    orca_check.write_settings(env)
    book = os.path.join(scratch, 'verger.pdf')
    write_pdf(book, [page_lines(number) for number in range(1, PAGE_COUNT + 1)], BOOK_TITLE)
    return book, None


def main():
    orca_check.run(__doc__, 'lirabel-orca-opens.', CHECK_SECONDS, prepare, check)


if __name__ == '__main__':
    main()
