#!/usr/bin/python3
"""Orca, Debian's screen reader, reads a French book on from page to page.

Starts its own Xvfb, accessibility bus and Orca (speech written down, no
sound), then lirabel with a four-page French book set with hyphenation
opened from the desktop: Orca's say-all (KP_Add) from the top of the first
page reads whole words, dialogue with its tag, the sentence the page's end
cuts, the next pages' words and what a picture page is; in caret mode Down
on the first page's last line reads the next page's first line, the page
turning with it, and Down again says the picture page; the picture page
turned to is said.

Usage: orca_reads_on.py LIRABEL_EXECUTABLE
"""

import os

from desktop_session import (WalkFailure, log, open_card_with_keyboard)
import orca_check
from pdf_book import write_pdf

CHECK_SECONDS = 300
BOOK_TITLE = 'Le Train de nuit'
F7, HOME, PAGE_UP, DOWN, KP_ADD = 0xffc4, 0xff50, 0xff55, 0xff54, 0xffab

# As printed: words cut at the lines' ends, one at the page's end, dialogue,
# a page that is only a picture.
PAGES = [
    ["Le train partit avant l'aube. Elle aimait les romans d'aven-",
     'ture et les longues promenades. « Êtes-vous certaine ? » demanda',
     'le contrôleur. Le soir, on mangeait des châtai-'],
    ['gnes grillées au coin du feu. Puis la nuit tomba sur la ville.'],
    None,
    ['Le lendemain, il pleuvait.'],
]
NO_TEXT = 'Cette page ne contient aucun texte (image ou page numérisée).'
# What say-all reads, a sentence at a time, from the top of the first page.
READ_ON = [
    "Le train partit avant l'aube.",
    "Elle aimait les romans d'aventure et les longues promenades.",
    '« Êtes-vous certaine ? » demanda le contrôleur.',
    'Le soir, on mangeait des châtaignes grillées au coin du feu.',
    'Puis la nuit tomba sur la ville.',
    NO_TEXT,
    'Le lendemain, il pleuvait.',
]


def plain(utterance):
    return ' '.join(utterance.split())


def said_whole(line):
    """Whether Orca said line as one utterance, to its last letter."""
    return lambda said: any(plain(utterance) == line for utterance in said)


def read_on(screen, orca):
    pyatspi = screen.pyatspi
    open_card_with_keyboard(screen, BOOK_TITLE)
    screen.press('Lire (PDF)')
    page = screen.wait('the page', lambda: screen.find_all(lambda node: node.getRoleName() == 'document frame'),
                       60)[0]
    pages = screen.wait_named('Page', ('slider',))
    screen.wait('the page focused', lambda: screen.has_state(page, pyatspi.STATE_FOCUSED))
    text = page.queryText()
    # The pages after the one shown come into its text as they are read.
    screen.wait('the next pages read on', lambda: 'Le lendemain' in text.getText(0, -1), 60)
    orca.wait_to_say('the page focused', lambda said: any(utterance.startswith('Page 1 sur 4') for utterance in said))

    log('say-all from the top of the first page reads on to the last')
    orca.mark()
    screen.key(KP_ADD)
    said = orca.wait_to_say('the book read on, sentence by sentence',
                            lambda said: any(plain(utterance) == READ_ON[-1] for utterance in said))
    sentences = [plain(utterance) for utterance in said if plain(utterance)]
    heard = [sentence for sentence in sentences if sentence in READ_ON]
    if heard != READ_ON:
        raise WalkFailure('say-all read %s, not the book\'s sentences whole %s' % (sentences, READ_ON))
    # The view follows what is read: Orca puts the caret after each sentence
    # once it has said it, and the view turns after the caret, the last
    # sentence heard before its caret comes. A key pressed before that is
    # overtaken by the caret, which takes the view back to the end.
    end = text.getText(0, -1).rindex(READ_ON[-1]) + len(READ_ON[-1])
    screen.wait('the caret after the last words read', lambda: text.caretOffset >= end)
    screen.wait('the last page shown', lambda: 'Page 4 sur 4' in pages.description)

    log('in caret mode, Down from the first page\'s last line reads the next page\'s first line')
    orca.mark()
    screen.key(HOME)  # the first page, turned to by the reader
    screen.wait('the first page shown', lambda: 'Page 1 sur 4' in pages.description)
    orca.wait_to_say('the first page turned to', lambda said: any('Page 1 sur 4' in utterance for utterance in said))
    screen.wait('the first page read on', lambda: 'Le lendemain' in text.getText(0, -1))
    screen.key(F7)
    screen.wait('the caret shown', lambda: text.caretOffset == 0)
    for word in ('promenades', 'contrôleur'):
        orca.mark()
        screen.key(DOWN)
        orca.wait_to_say('the line of "%s"' % word, lambda said: any(word in utterance for utterance in said))
    orca.mark()
    screen.key(DOWN)
    orca.wait_to_say('the next page\'s first line', said_whole(PAGES[1][0]))
    screen.wait('the second page shown with the caret', lambda: 'Page 2 sur 4' in pages.description)

    log('Down again says the picture page, and turned to, it is said')
    orca.mark()
    screen.key(DOWN)
    orca.wait_to_say('the picture page', lambda said: any(NO_TEXT in utterance for utterance in said))
    screen.wait('the picture page shown', lambda: 'Page 3 sur 4' in pages.description)
    screen.key(DOWN)
    screen.wait('the last page shown', lambda: 'Page 4 sur 4' in pages.description)
    orca.mark()
    screen.key(PAGE_UP)
    orca.wait_to_say('the picture page turned to', lambda said: any(
        'Page 3 sur 4' in utterance and NO_TEXT in utterance for utterance in said))


def prepare(scratch, env):
    orca_check.write_settings(env)
    book = os.path.join(scratch, 'train.pdf')
    write_pdf(book, PAGES, BOOK_TITLE)
    return book, None


def check(screen, orca, env):
    orca_check.wait_for_the_library(screen, env['DISPLAY'])
    read_on(screen, orca)


def main():
    orca_check.run(__doc__, 'lirabel-orca-on.', CHECK_SECONDS, prepare, check)


if __name__ == '__main__':
    main()
