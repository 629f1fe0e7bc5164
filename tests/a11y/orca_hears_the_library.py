#!/usr/bin/python3
"""Orca, Debian's screen reader, follows a reader through the real lirabel's
welcome, library and statistics with the keyboard alone.

Starts its own Xvfb, accessibility bus and Orca (speech written down, no
sound), then lirabel on a first start with a book opened from the desktop,
and listens: each step of the welcome said as Return shows it, its last
button said as it becomes "Commencer", the books on the device a stop of the
keyboard read as chosen; Tab into the library's grid and the vocabulary's
list says the book or passage it lands on; a book picked in the import
dialog by its typed name gives the keys back to the window on its card and
the import is said; the statistics say their figures as they open, the goal
the stepper sets and, once, why the reminder stays off.

Usage: orca_hears_the_library.py LIRABEL_EXECUTABLE
"""

import json
import os

import orca_reads_the_page as books
from desktop_session import (ESCAPE, RETURN, STEP_SECONDS, Progress, WalkFailure, activate_as_window_manager, log)
import orca_check

CHECK_SECONDS = 300
TAB, SPACE, LETTER_F, LETTER_O = 0xff09, 0x20, 0x66, 0x6f
FIRST_BOOK = 'The Baker of Hollow Lane'
PICKED_BOOK = 'A Second Voyage'
PICKED_FILE = 'voyage.pdf'
KEPT_TERM = 'lighthouse'


def write_book(path, title):
    books.BOOK_TITLE = title
    books.write_book(path)


def write_vocabulary(env):
    """One passage kept in the notebook, as the translation panel keeps it."""
    folder = os.path.join(env['XDG_DATA_HOME'], 'Lirabel')
    os.makedirs(folder, exist_ok=True)
    entry = {'id': '2F1C1B7E-3D0A-4C36-9E55-6B1D0C8E7A41', 'term': KEPT_TERM, 'translation': 'phare',
             'bookTitle': FIRST_BOOK, 'addedAt': 800000000, 'reviewCount': 0}
    with open(os.path.join(folder, 'vocabulary.jsonl'), 'w', encoding='utf-8') as f:
        f.write(json.dumps(entry, ensure_ascii=False) + '\n')


def said(text):
    return lambda utterances: any(text in ' '.join(utterance.split()) for utterance in utterances)


def focused(screen):
    """The control the keys are on, windows and dialogs aside."""
    return screen.first(lambda node: screen.has_state(node, screen.pyatspi.STATE_FOCUSED)
                        and node.getRoleName() not in ('frame', 'dialog', 'window'))


def tab_to(screen, name, presses=30):
    """Tab until the keys are on the control named name (its name starts so)."""
    for _ in range(presses):
        node = focused(screen)
        if node is not None and node.name.startswith(name):
            return node
        screen.key(TAB)
        screen.wait('the keys to move', lambda: focused(screen) is not node, 5)
    raise WalkFailure('Tab never reached "%s"; the keys are on %s' % (name, focused(screen)))


def press(screen, orca, key, what, heard, control=False):
    orca.mark()
    if control:
        screen.control_key(key)
    else:
        screen.key(key)
    return orca.wait_to_say(what, heard)


def welcome(screen, orca):
    Progress.enter('the welcome, step by step with Return')
    screen.wait_named('Suivant', seconds=60)
    screen.wait('the welcome active', lambda: activate_as_window_manager(screen.display, 'Bienvenue')
                and screen.has_state(screen.dialog_with('Suivant'), screen.pyatspi.STATE_ACTIVE))
    tab_to(screen, 'Suivant')
    press(screen, orca, RETURN, 'the sources\' step', said('Ta bibliothèque, étape 2 sur 5. D\'où viennent tes livres'))
    log('the books on the device, a stop of the keyboard read as chosen')
    orca.mark()
    tab_to(screen, 'Des fichiers sur l\'appareil')
    orca.wait_to_say('the device\'s choice and its state', lambda utterances: any(
        'Des fichiers sur l\'appareil' in utterance and ('checked' in utterance or 'cochée' in utterance)
        and 'not checked' not in utterance for utterance in utterances))
    tab_to(screen, 'Suivant')
    for step, lead in ((3, 'Les résumés parlés demandent un modèle de langage'),
                       (4, 'La voix de lecture est celle')):
        press(screen, orca, RETURN, 'step %d' % step, said('étape %d sur 5. %s' % (step, lead)))
    press(screen, orca, RETURN, 'the last step and its button', lambda utterances: said(
        'C\'est prêt, étape 5 sur 5. Tout est en place.')(utterances) and said('Commencer')(utterances))
    press(screen, orca, RETURN, 'the library', said('Lirabel'))


def grid_and_vocabulary(screen, orca):
    Progress.enter('Tab into the grid and the vocabulary\'s list')
    screen.wait('the book in the grid', lambda: [node for node in screen.named('Bibliothèque', ('list',))
                                                 if node.childCount > 0], 60)
    orca.mark()
    screen.control_key(LETTER_F)
    tab_to(screen, 'Bibliothèque')
    orca.wait_to_say('the book the keys land on', said('%s, Lirabel' % FIRST_BOOK))
    tab_to(screen, 'Vocabulaire')
    press(screen, orca, SPACE, 'the vocabulary', said('Vocabulaire'))
    orca.mark()
    tab_to(screen, 'Passages du carnet')
    orca.wait_to_say('the passage the keys land on', said('%s — phare — %s' % (KEPT_TERM, FIRST_BOOK)))
    press(screen, orca, ESCAPE, 'the library again', said('Lirabel'))


def import_by_keyboard(screen, orca):
    Progress.enter('a book picked in the import dialog by its typed name')
    press(screen, orca, LETTER_O, 'the import dialog', said('Ajouter des livres'), control=True)
    # As a listener types: each key once Orca has said it. Keys typed all at
    # once flood Orca with the dialog's changes, and a flooded Orca drops any
    # notice that comes while it catches up.
    for letter in PICKED_FILE:
        press(screen, orca, ord(letter), '"%s" typed' % letter, lambda utterances: len(utterances) > 0)
    screen.wait('the name typed', lambda: screen.first(
        lambda node: node.getRoleName() == 'text' and node.queryText().getText(0, -1) == PICKED_FILE))
    orca.mark()
    screen.key(RETURN)
    orca.wait_to_say('the new card, then the import', lambda utterances: said(PICKED_BOOK + ', Lirabel')(utterances)
                     and said('« %s » ajouté à la bibliothèque' % PICKED_BOOK)(utterances))
    # The window's own keys work again.
    press(screen, orca, LETTER_F, 'the search field', said('Rechercher'), control=True)


def statistics(screen, orca):
    Progress.enter('the statistics with the keyboard')
    tab_to(screen, 'Lecture')
    press(screen, orca, SPACE, 'the figures as the sheet opens', lambda utterances: said(
        'Depuis le début')(utterances) and said('Quinze derniers jours')(utterances))
    tab_to(screen, 'Se fixer un objectif')
    press(screen, orca, SPACE, 'the goal on', lambda utterances: len(utterances) > 0)
    tab_to(screen, 'Cinq minutes de moins')
    press(screen, orca, SPACE, 'the new goal', said('15 minutes par jour'))
    tab_to(screen, 'Me le rappeler')
    # Why, once, and its state no more than once: the box never ticks for a
    # reminder the desktop cannot show (read twice as off, talking over the
    # reason, when it ticked and unticked).
    press(screen, orca, SPACE, 'why the reminder stays off', said('Aucun service de notifications ne répond'))
    heard = orca.until_quiet()
    states = [utterance for utterance in heard if 'checked' in utterance]
    reasons = [utterance for utterance in heard if 'Aucun service de notifications ne répond' in utterance]
    if states not in ([], ['not checked']) or len(reasons) != 1 or heard[-1] != reasons[0]:
        raise WalkFailure('the reminder staying off said once, with why; Orca said %s' % heard)


def prepare(scratch, env):
    book = os.path.join(scratch, 'baker.pdf')
    write_book(book, FIRST_BOOK)
    # The import dialog opens where lirabel was started: the file is typed by its name.
    started_in = os.path.join(scratch, 'books')
    os.makedirs(started_in)
    write_book(os.path.join(started_in, PICKED_FILE), PICKED_BOOK)
    write_vocabulary(env)
    return book, started_in


def check(screen, orca, env):
    welcome(screen, orca)
    grid_and_vocabulary(screen, orca)
    import_by_keyboard(screen, orca)
    statistics(screen, orca)


def main():
    orca_check.run(__doc__, 'lirabel-orca-library.', CHECK_SECONDS, prepare, check, echo_characters=True)


if __name__ == '__main__':
    main()
