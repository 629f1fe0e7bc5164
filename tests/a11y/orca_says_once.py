#!/usr/bin/python3
"""Orca, Debian's screen reader, hears each thing once in the real lirabel.

Starts its own Xvfb, accessibility bus and Orca (speech written down, no
sound), then lirabel with a fourteen-page English book opened from the
desktop and English as the translation language, and a reader works with the
keyboard alone: Page Down says the new page once, with no window's name
before it (the reader was a dialog, named before every notice in it); a page
reached by its typed number is said once; the highlight menu opens on its
first colour, said, and the colour chosen is said in words; the translation
panel's "already in that language" is said once, and closing the panel reads
back neither the reader's text nor a dialog; "Écouter" hands the keys to
play/pause, read with whether it plays; the speed menu, opened while the
voice reads on, opens on the speed ticked and takes another; "Fermer la
lecture audio" hands the keys back to "Écouter"; car mode opens on play and
reads its listening language with its value.

Usage: orca_says_once.py LIRABEL_EXECUTABLE
"""

import os
import time

from desktop_session import (ESCAPE, RETURN, DOWN, STEP_SECONDS, WalkFailure, log, open_card_with_keyboard)
from orca_reads_the_page import BOOK_TITLE, PAGE_COUNT, write_book
import orca_check

CHECK_SECONDS = 360
TAB, SPACE, PAGE_DOWN = 0xff09, 0x20, 0xff56
LETTER_A, LETTER_G, DIGIT_5 = 0x61, 0x67, 0x35
ALREADY = 'Ce passage est déjà dans la langue de traduction.'


class Ear:
    """What Orca says at each step of the walk."""

    def __init__(self, screen, orca):
        self.screen = screen
        self.orca = orca

    def step(self, what, keys, heard, seconds=STEP_SECONDS):
        """Types keys (keysyms, or (keysym, control, shift)), then waits until
        heard(utterances) holds and Orca has then been quiet a moment: a
        second saying of anything would have come by then, in order."""
        self.orca.mark()
        for key in keys:
            keysym, control, shift = key if isinstance(key, tuple) else (key, False, False)
            self.screen.keyboard.type(keysym, control=control, shift=shift)
        said = self.orca.wait_to_say(what, heard, seconds)
        quiet_since, count = time.monotonic(), len(said)
        deadline = time.monotonic() + STEP_SECONDS
        while time.monotonic() - quiet_since < 1.5 and time.monotonic() < deadline:
            time.sleep(0.1)
            now = len(self.orca.said_since_mark())
            if now != count:
                quiet_since, count = time.monotonic(), now
        return self.orca.said_since_mark()

    def focused(self):
        pyatspi = self.screen.pyatspi
        return self.screen.first(lambda node: self.screen.has_state(node, pyatspi.STATE_FOCUSED)
                                 and node.getRoleName() not in ('frame', 'dialog', 'window', 'filler'))

    def tab_to(self, name, limit=40):
        """Tab until the keys are on the control named name, as a listener does."""
        for _ in range(limit):
            node = self.focused()
            if node is not None and node.name == name:
                return node
            self.orca.mark()
            self.screen.keyboard.type(TAB)
            self.screen.wait('the keys to move', lambda: self.focused() is not node, 10)
        raise WalkFailure('Tab never reached "%s"' % name)


def times(said, text):
    return sum(utterance.count(text) for utterance in said)


def expect(condition, what, said):
    if not condition:
        raise WalkFailure('%s; Orca said %s' % (what, said))


def walk(screen, orca):
    pyatspi = screen.pyatspi
    ear = Ear(screen, orca)
    open_card_with_keyboard(screen, BOOK_TITLE)
    screen.press('Lire (PDF)')
    page = screen.wait('the page', lambda: screen.find_all(lambda node: node.getRoleName() == 'document frame'),
                       60)[0]
    screen.wait('the page focused', lambda: screen.has_state(page, pyatspi.STATE_FOCUSED))
    orca.wait_to_say('the first page', lambda said: any('Page 1 sur %d' % PAGE_COUNT in u for u in said), 60)

    log('Page Down: the new page, once, and no window named before it')
    said = ear.step('page 2', [PAGE_DOWN], lambda said: any('Page 2 sur' in u for u in said))
    expect(times(said, 'Page 2 sur %d' % PAGE_COUNT) == 1, 'page 2 said once', said)
    expect(not any(BOOK_TITLE in u for u in said), 'nothing named before the page', said)

    log('a page reached by its number: said once')
    # The digits wait until Orca has followed the keys into the field, as a listener's do.
    ear.step('the page number field', [(LETTER_G, True, False)], lambda said: any('Numéro de page' in u for u in said))
    said = ear.step('page 5', [DIGIT_5, RETURN], lambda said: any('Page 5 sur' in u and 'Chapter 5' in u
                                                                  for u in said))
    expect(times(said, 'Page 5 sur %d' % PAGE_COUNT) == 1, 'page 5 said once', said)

    log('the highlight menu opens on its first colour; the colour chosen is said')
    screen.keyboard.type(LETTER_A, control=True)
    ear.tab_to('Surligner')
    said = ear.step('the menu on "Jaune"', [SPACE], lambda said: any(u.strip(' .') == 'Jaune' for u in said))
    said = ear.step('the highlight said', [RETURN], lambda said: any('Surligné en jaune' in u for u in said))
    expect(times(said, 'Surligné en jaune') == 1, 'the highlight said once', said)

    log('a passage already in the translation language: said once; the reader comes back quietly')
    screen.keyboard.type(LETTER_A, control=True)
    ear.tab_to('Traduire')
    said = ear.step('the notice', [RETURN], lambda said: any(ALREADY in u for u in said))
    expect(times(said, ALREADY) == 1, 'the notice said once', said)
    said = ear.step('back on "Traduire"', [ESCAPE], lambda said: any('Traduire' in u for u in said))
    expect(not any(BOOK_TITLE + ' dialog' in u or 'Chapter' in u or 'nothing much happens' in u for u in said),
           'the reader comes back a window, without its texts', said)

    log('"Écouter" hands the keys to play/pause, read with whether it plays')
    ear.tab_to('Écouter')
    said = ear.step('play/pause', [SPACE], lambda said: any('Lecture ou pause' in u for u in said)
                    and any('En lecture' in u for u in said), 60)
    expect(not any('check box' in u or 'séparation' in u for u in said), 'play/pause, not a check box', said)
    expect(ear.focused().name == 'Lecture ou pause', 'the keys on play/pause', said)

    log('the speed menu, while the voice reads on: opens on the speed ticked, takes another')
    ear.tab_to('Vitesse')
    ear.step('the menu on "1×"', [SPACE], lambda said: any(u.startswith('1×') for u in said))
    ear.step('"1,25×"', [DOWN], lambda said: any(u.startswith('1,25×') for u in said))
    speed = ear.step('back on "Vitesse"', [RETURN], lambda said: any('Vitesse' in u for u in said))
    button = ear.focused()
    expect(button.name == 'Vitesse' and button.description == '1,25×', 'the speed taken', speed)

    log('"Fermer la lecture audio" hands the keys back to "Écouter"')
    ear.tab_to('Fermer la lecture audio')
    said = ear.step('"Écouter"', [SPACE], lambda said: any('Écouter' in u for u in said))
    expect(ear.focused().name == 'Écouter', 'the keys on "Écouter"', said)

    log('car mode opens on play and reads its listening language')
    ear.tab_to('Mode voiture')
    said = ear.step('car mode on play', [SPACE], lambda said: any('Langue de lecture audio' in u and 'anglais' in u
                                                                  for u in said)
                    and any(u.startswith(('Pause push button', 'Lire push button')) for u in said), 60)
    expect(ear.focused().name in ('Lire', 'Pause'), 'the keys on play', said)
    ear.step('the reader again', [ESCAPE], lambda said: any('Mode voiture' in u for u in said))


def prepare(scratch, env):
    orca_check.write_settings(env, 'en')
    book = os.path.join(scratch, 'baker.pdf')
    write_book(book)
    return book, None


def check(screen, orca, env):
    orca_check.wait_for_the_library(screen, env['DISPLAY'])
    walk(screen, orca)


def main():
    orca_check.run(__doc__, 'lirabel-orca.', CHECK_SECONDS, prepare, check)


if __name__ == '__main__':
    main()
