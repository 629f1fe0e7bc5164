#!/usr/bin/python3
"""Drives the real lirabel over the accessibility bus, as a screen reader does.

Starts its own Xvfb and accessibility bus, then lirabel on a first start with
an audiobook folder opened from the desktop, and walks: the welcome with the
Calibre choice made through its accessibility action, the connection to the
fixture's Digest calibre-server, a book opened from the grid with the
keyboard, page 3 by its typed number, a zoom, the page's text selected from
the keyboard then highlighted and translated into the notebook, the reader
with its bilingual pane, its menus opened through their
buttons' actions, "Écouter" and the spoken digests ("Résumés") written by a
language model on 127.0.0.1, every toolbar item a focus stop, car mode left
with Return on "Quitter", the reader closed with Escape, the audiobook player
seeking through its slider.
Then it sweeps every screen reached from the main window and lists the
controls, chrome (scroll bars, icons, size grips) and focus stops without an
accessible name, the value-bearing labels that expose no value and the
entries that read as shown but have no place on the screen; every list must
be empty. Last, the window manager closes the main
window while the reader is open: lirabel closes the reader and ends.

Usage: screen_reader_walk.py LIRABEL_EXECUTABLE
Every wait is bounded; a watchdog ends the walk whatever happens.
"""

import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from urllib.parse import urlsplit, urlunsplit

from desktop_session import (CONTROL_MASK, DOWN, EQUAL, ESCAPE, LETTER_A, RETURN, RIGHT, STEP_SECONDS, Processes, Progress,
                             Screen, WalkFailure, WalkTimeout, lirabel_env, log, open_card_with_keyboard,
                             close_as_window_manager, session_env, start_accessibility_bus, start_watchdog,
                             start_xvfb, describe_end)

# CTest ends the check at 600 s: the time-out, the last resort 15 s later and
# the stopping of every process fit well within, so a walk that runs out of
# time says where it stood instead of being killed mute.
WALK_SECONDS = 420
# "Lecture ou pause" is a button whose description says whether it plays.
PLAY_ROLES = ('push button',)
SERVER_SECONDS = 60

# Roles a user works; each needs a name a screen reader can say.
CONTROL_ROLES = {
    'push button', 'toggle button', 'check box', 'radio button', 'combo box', 'text', 'password text',
    'entry', 'slider', 'spin button', 'list item', 'page tab', 'link', 'menu item', 'check menu item',
    'radio menu item', 'push button menu', 'dial', 'table cell', 'tree item',
}
# What a screen reader says as it passes, though nobody works it: scroll bars,
# icons, size grips. Anything else that takes the focus needs a name too.
CHROME_ROLES = {'scroll bar', 'icon', 'image', 'unknown'}


class ModelServer:
    """A language model on 127.0.0.1 that answers every chat request with one digest script."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            self.rfile.read(int(self.headers.get('Content-Length', '0')))
            body = json.dumps({'id': 'walk', 'object': 'chat.completion', 'model': 'walk-model',
                               'choices': [{'index': 0, 'finish_reason': 'stop',
                                            'message': {'role': 'assistant', 'content': DIGEST_SCRIPT}}]}).encode()
            self.send_response(200)
            self.send_header('Content-Type', 'application/json')
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *_):
            pass

    def __init__(self):
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), ModelServer.Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = 'http://127.0.0.1:%d/v1' % self.server.server_address[1]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def make_audiobook(folder):
    os.makedirs(folder)
    for name in ('01 Le loup.wav', '02 La chèvre.wav'):
        subprocess.run(['ffmpeg', '-v', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=30', '-ac', '1',
                        os.path.join(folder, name)], check=True, timeout=STEP_SECONDS)


ITEM_ROLES = ('menu item', 'check menu item', 'radio menu item')
DIGEST_SCRIPT = 'A: Parlons du Petit Prince.\nB: Volontiers, et de sa rose.'
SOURCE_ROLES = ('check box', 'toggle button', 'push button', 'radio button')
MENU_BUTTON_ROLES = ('push button menu', 'push button')


def menu_items(screen, button):
    """The shown entries of the menu a button holds as its child."""
    return [node for node in screen.nodes(button) if node.getRoleName() in ITEM_ROLES]


def open_menu(screen, button, action, look, what):
    """Opens button's menu through its accessibility action; returns the menu's entries."""
    screen.act(button, action)
    found = screen.wait('the menu of %s opened by %s' % (what, action), lambda: menu_items(screen, button))
    look('the menu of %s' % what)
    return found


def close_menu(screen, button):
    screen.key(ESCAPE)
    screen.wait('the menu to close', lambda: not menu_items(screen, button))


def the_page(screen):
    """The page shown in the reader, a document named after its page and book."""
    return screen.wait('the page', lambda: screen.find_all(
        lambda node: node.getRoleName() == 'document frame' and node.name.startswith('Page ')), SERVER_SECONDS)[0]


def select_page_from_keyboard(screen):
    """Gives the page the keyboard and selects its text with Ctrl+A."""
    document = the_page(screen)
    document.queryComponent().grabFocus()
    screen.wait('the page focused', lambda: screen.has_state(document, screen.pyatspi.STATE_FOCUSED))
    # The page's text is read once the page shows.
    text = document.queryText()
    screen.wait('the page\'s text', lambda: text.characterCount > 0)
    screen.control_key(LETTER_A)
    screen.wait_named('Surligner', MENU_BUTTON_ROLES)


def page_reads_whole(screen, document):
    """The page as a screen reader reads it: every line to its last character,
    sentences that do not stop at the end of a printed line."""
    pyatspi = screen.pyatspi
    text = document.queryText()
    count = text.characterCount
    whole = text.getText(0, -1)
    if text.getText(5, 12) != whole[5:12]:
        raise WalkFailure('the page gives "%s" for its characters 5 to 12 of "%s"' % (text.getText(5, 12), whole))
    offset, lines = 0, []
    while offset < count and len(lines) < 200:
        line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
        if end <= offset:
            raise WalkFailure('the line at %d ends at %d' % (offset, end))
        lines.append(line)
        # A screen reader speaks a line up to the end of the last run of attributes it is given.
        _, run_start, run_end = text.getAttributeRun(end - 1, False)
        if not run_start <= end - 1 < run_end:
            raise WalkFailure('the attributes of the line "%s" end at %d, before its last character'
                              % (line, run_end))
        offset = end
    if ''.join(lines) != whole:
        raise WalkFailure('the page\'s lines %s do not make its text "%s"' % (lines, whole))
    if len(lines) < 2:
        raise WalkFailure('the page reads as one line: "%s"' % whole)
    # A printed line that wraps inside a sentence is a space to the reader.
    sentence, _, _ = text.getTextAtOffset(len(lines[0]) - 1, pyatspi.TEXT_BOUNDARY_SENTENCE_START)
    if '\n' in sentence.rstrip('\n'):
        raise WalkFailure('a sentence stops at the end of a printed line: "%s"' % sentence)
    if not lines[0].endswith('\n') and not sentence.strip().startswith(lines[0].strip()[:10]):
        raise WalkFailure('the first sentence "%s" is not where the first line "%s" is' % (sentence, lines[0]))


def turn_to(screen, field, pages, number, total):
    field.queryValue().currentValue = float(number)
    screen.wait('page %d shown' % number, lambda: 'Page %d sur %d' % (number, total) in pages.description)


def read_page_without_a_mouse(screen, look):
    # The page number typed into its field, as a screen reader sets a value.
    field = screen.wait_named('Numéro de page', ('spin button',), SERVER_SECONDS)
    pages = screen.wait_named('Page', ('slider',))
    turn_to(screen, field, pages, 2, 3)
    document = the_page(screen)
    text = document.queryText()
    screen.wait('page 2\'s text', lambda: text.characterCount > 0 and document.name.startswith('Page 2 sur 3'))
    left = text.getText(0, -1)
    # The page turned is told: its new name, the old text out, the new text in.
    events = screen.listen(['object:text-changed:insert', 'object:text-changed:delete',
                            'object:property-change:accessible-name'], document)
    turn_to(screen, field, pages, 3, 3)
    screen.wait('the page turned told to a screen reader', lambda: [
        event for event in events.received() if event.type.startswith('object:text-changed:insert')])
    told = events.received()
    events.stop()
    kinds = [event.type for event in told]
    # Qt gives the object itself, not its new name, with a name change.
    names = [document.name for event in told if event.type.startswith('object:property-change:accessible-name')]
    removed = [event.any_data for event in told if event.type.startswith('object:text-changed:delete')]
    inserted = [event.any_data for event in told if event.type.startswith('object:text-changed:insert')]
    if not names or not names[0].startswith('Page 3 sur 3'):
        raise WalkFailure('turning to page 3 named the page %s (events %s)' % (names, kinds))
    # The page's own text goes and comes; the pages after it, read on for a
    # screen reader's say-all, follow it silently.
    if len(removed) != 1 or not removed[0] or not left.startswith(removed[0]):
        raise WalkFailure('turning to page 3 removed %s, not page 2\'s text "%s"' % (removed, left))
    if len(inserted) != 1 or not inserted[0] or text.getText(0, len(inserted[0])) != inserted[0]:
        raise WalkFailure('turning to page 3 inserted %s, not its text "%s"' % (inserted, text.getText(0, -1)))
    page_reads_whole(screen, document)
    select_page_from_keyboard(screen)
    screen.control_key(EQUAL)
    highlight = screen.wait_named('Surligner', MENU_BUTTON_ROLES)

    look('the page selected from the keyboard')
    tints = open_menu(screen, highlight, 'Press', look, '"Surligner"')
    screen.act(tints[0], 'Press')
    screen.wait_gone('Surligner', MENU_BUTTON_ROLES)
    select_page_from_keyboard(screen)
    screen.press('Traduire')
    # The book is in French, as the translation language: the panel's own menu picks Spanish.
    language = screen.wait('the panel\'s language button', lambda: screen.find_all(
        lambda node: node.name.startswith('Langue de traduction') and node.getRoleName() in MENU_BUTTON_ROLES
        and screen.dialog_with(node.name, MENU_BUTTON_ROLES).name == 'Traduction'))[0]
    choices = open_menu(screen, language, 'Press', look, 'the panel\'s language')
    spanish = [choice for choice in choices if choice.name.startswith('Espagnol')]
    if not spanish:
        raise WalkFailure('the panel\'s languages are %s' % [choice.name for choice in choices])
    screen.act(spanish[0], 'Press')
    keep = screen.wait_named('Ajouter au carnet', seconds=SERVER_SECONDS)
    look('the passage translated')
    screen.act(keep, 'Press')
    screen.wait_named('Dans le carnet')
    panel = screen.dialog_with('Dans le carnet')
    screen.act(screen.wait_named('Fermer', roots=[panel]), 'Press')
    screen.wait_gone('Dans le carnet')


def walk(screen, fixture, audiobook_title, model_url, look):
    pyatspi = screen.pyatspi
    digest = fixture['servers']['digest']
    parts = urlsplit(digest['url'])
    address = urlunsplit((parts.scheme, 'localhost:%d' % parts.port, parts.path, '', ''))

    Progress.enter('welcome')
    screen.wait_named('Suivant', seconds=SERVER_SECONDS)
    look('the welcome')
    screen.press('Suivant')
    calibre = screen.wait_named('Une bibliothèque Calibre', ('toggle button', 'check box', 'push button'))
    screen.act(calibre, 'Toggle')
    screen.wait('the Calibre choice checked', lambda: screen.has_state(calibre, pyatspi.STATE_CHECKED))
    look('the welcome\'s sources')
    screen.press('Suivant')
    screen.set_text('Adresse du serveur', address)
    screen.act(screen.wait_named('Le serveur demande un identifiant', ('toggle button', 'check box')), 'Toggle')
    screen.set_text('Utilisateur', fixture['user'])
    screen.set_text('Mot de passe', fixture['password'])
    look('the welcome\'s server')
    test = screen.wait_named('Tester la connexion')
    screen.wait('"Tester la connexion" enabled', lambda: screen.has_state(test, pyatspi.STATE_ENABLED))
    screen.act(test, 'Press')
    screen.wait('"Connecté"', lambda: screen.find_all(lambda node: node.name == 'Connecté'), SERVER_SECONDS)
    for step in range(8):
        if screen.named('Commencer', ('push button',)):
            break
        if screen.named('Adresse du modèle', ('text', 'entry')):
            screen.set_text('Adresse du modèle', model_url)
            screen.set_text('Nom du modèle', 'walk-model')
        shown = screen.signature()
        screen.press('Suivant')
        screen.wait('the welcome\'s next step', lambda: screen.signature() != shown)
        look('the welcome, step %d' % (step + 4))
    screen.press('Commencer')
    screen.wait_gone('Commencer')

    Progress.enter('a book opened from the grid with the keyboard')
    # The audiobook opened at start is on this computer: the library stays there.
    calibre_side = screen.wait_named('Source\u00a0: Calibre', SOURCE_ROLES, SERVER_SECONDS)
    screen.act(calibre_side, 'Toggle')
    screen.wait('the server\'s books in the grid',
                lambda: any(node.childCount >= 5 for node in screen.named('Bibliothèque', ('list',))),
                SERVER_SECONDS)
    look('the library')
    open_card_with_keyboard(screen, 'Le Petit Prince')
    screen.wait_named('Télécharger et lire')
    look('a server book\'s sheet')
    # The download it starts ends in the reader.
    screen.press('Télécharger et lire')

    Progress.enter('the page without a mouse: page 3 by its number, a zoom, a highlight, a translation kept')
    read_page_without_a_mouse(screen, look)

    Progress.enter('the reader with its bilingual pane, its menus and "Écouter"')
    screen.act(screen.wait_named('Bilingue', ('toggle button', 'check box', 'push button'), SERVER_SECONDS), 'Toggle')
    screen.wait_named('Actions de traduction', MENU_BUTTON_ROLES)
    look('the reader with the bilingual pane')
    pane_language = screen.wait('the pane\'s language button', lambda: screen.find_all(
        lambda node: node.name.startswith('Langue de traduction') and node.getRoleName() in MENU_BUTTON_ROLES))[0]
    for button, action, what in ((screen.wait_named('Actions de traduction', MENU_BUTTON_ROLES), 'Press',
                                  'the translation pane\'s actions'),
                                 (pane_language, 'Press', 'the translation pane\'s language'),
                                 (screen.wait_named('Annotations', MENU_BUTTON_ROLES), 'Press', 'the annotations'),
                                 (screen.wait_named('Mode voiture', MENU_BUTTON_ROLES), 'ShowMenu',
                                  'the car mode\'s language')):
        open_menu(screen, button, action, look, what)
        close_menu(screen, button)
    # With the pane shown, "Écouter" asks which language.
    languages = open_menu(screen, screen.wait_named('Écouter', MENU_BUTTON_ROLES), 'Press', look,
                          '"Écouter"')
    screen.act(languages[0], 'Press')
    screen.wait_named('Lecture ou pause', PLAY_ROLES, SERVER_SECONDS)
    look('the reader listening')
    reader = screen.dialog_with('Lecture ou pause', PLAY_ROLES)

    Progress.enter('the spoken digests')
    screen.press('Résumés', roots=[reader])
    generate = screen.wait_named('Générer', seconds=SERVER_SECONDS)
    screen.wait('"Générer" enabled', lambda: screen.has_state(generate, pyatspi.STATE_ENABLED), SERVER_SECONDS)
    look('the digests')
    screen.act(generate, 'Press')
    screen.wait_named('Texte du résumé', ('text', 'label', 'paragraph', 'document text', 'panel', 'scroll pane'),
                      SERVER_SECONDS)
    look('a digest')
    digest_player = screen.dialog_with('Texte du résumé',
                                       ('text', 'label', 'paragraph', 'document text', 'panel', 'scroll pane'))
    screen.act(screen.wait_named('Fermer', roots=[digest_player]), 'Press')
    screen.wait_gone('Texte du résumé', ('text', 'label', 'paragraph', 'document text', 'panel', 'scroll pane'))
    look('the digests with one written')
    digests = screen.dialog_with('Régénérer')
    screen.act(screen.wait_named('Fermer', roots=[digests]), 'Press')
    screen.wait_gone('Régénérer')

    Progress.enter('the reader\'s toolbar with the keyboard, car mode, Escape')
    # Tab reaches every item of the toolbar: each is a focus stop.
    toolbar = screen.wait('the reader\'s toolbar', lambda: screen.find_all(
        lambda node: node.getRoleName() == 'tool bar', [reader]))[0]
    unreachable = [node.name for node in screen.nodes(toolbar)
                   if node.getRoleName() in CONTROL_ROLES and not screen.has_state(node, pyatspi.STATE_FOCUSABLE)]
    if unreachable:
        raise WalkFailure('the keyboard cannot reach %s in the reader\'s toolbar' % unreachable)
    # Car mode opens over the reader; Return on its focused "Quitter" leaves it.
    screen.act(screen.wait_named('Mode voiture', MENU_BUTTON_ROLES, roots=[reader]), 'Press')
    leave = screen.wait_named('Quitter', seconds=SERVER_SECONDS)
    look('car mode')
    leave.queryComponent().grabFocus()
    screen.wait('"Quitter" focused', lambda: screen.has_state(leave, pyatspi.STATE_FOCUSED))
    screen.key(RETURN)
    screen.wait_gone('Quitter')
    # Escape closes the reader as its "Fermer" does.
    close = screen.wait_named('Fermer', roots=[toolbar])
    close.queryComponent().grabFocus()
    screen.wait('the reader\'s "Fermer" focused', lambda: screen.has_state(close, pyatspi.STATE_FOCUSED))
    screen.key(ESCAPE)
    screen.wait_gone('Lecture ou pause', PLAY_ROLES)
    sheet = screen.dialog_with('Lire (PDF)')
    screen.act(screen.named('Fermer', ('push button',), [sheet])[0], 'Press')
    screen.wait_gone('Lire (PDF)')

    Progress.enter('the audiobook player seeking through its slider')
    source = screen.wait_named("Source\u00a0: Sur l'appareil", SOURCE_ROLES)
    screen.act(source, 'Toggle')
    screen.wait('the audiobook in the grid', lambda: screen.find_all(
        lambda node: node.getRoleName() == 'list item' and audiobook_title in node.name), SERVER_SECONDS)
    open_card_with_keyboard(screen, audiobook_title)
    screen.wait_named('Écouter')
    look('an audiobook\'s sheet')
    screen.press('Écouter')
    screen.press('Lire')
    slider = screen.wait_named('Position dans le chapitre', ('slider',))
    value = slider.queryValue()
    screen.wait('the chapter\'s length on the slider', lambda: value.maximumValue > 100)
    # Paused, the elapsed time moves only when the player seeks; it lands on
    # the frame before 15 s or after.
    screen.press('Pause')
    elapsed = screen.wait_named('Temps écoulé', ('label',))
    value.currentValue = 150.0
    screen.wait('the player at 15 s after the slider was set there',
                lambda: 14 <= (seconds_in(elapsed.description) or 0) <= 16)
    landed = value.currentValue
    if not 140 <= landed <= 160:
        raise WalkFailure('the slider set to 15 s came back to %.1f s' % (landed / 10))
    # A screen reader says the slider's time as the labels show it, not its tenths of a second.
    spoken = slider.description.split(' sur ')
    if len(spoken) != 2 or not 14 <= (seconds_in(spoken[0]) or 0) <= 16 or seconds_in(spoken[1]) != 30:
        raise WalkFailure('the chapter\'s slider says "%s" at 15 s of 30' % slider.description)
    look('the audiobook player')


def seconds_in(clock):
    """The seconds a "1:02:03" or "02:03" time stands for; None when it is no time."""
    try:
        seconds = 0
        for part in clock.strip().split(':'):
            seconds = seconds * 60 + int(part)
        return seconds
    except ValueError:
        return None


def blank_cell(node):
    """A cell left empty in a row that is named by its other cells (a folder's size): a blank value."""
    try:
        if node.getRoleName() != 'table cell':
            return False
        table = node.parent.queryTable()
        row = table.getRowAtIndex(node.getIndexInParent())
        return any((table.getAccessibleAt(row, column).name or '').strip() for column in range(table.nColumns))
    except Exception:
        return False


def needs_a_name(screen, node):
    role = node.getRoleName()
    return (role in CONTROL_ROLES or role in CHROME_ROLES
            or screen.has_state(node, screen.pyatspi.STATE_FOCUSABLE))


def unnamed_controls(screen, shown):
    found = []
    for window, node in shown:
        try:
            if not node.name.strip() and needs_a_name(screen, node) and not blank_cell(node):
                found.append('%s › %s (%s)' % (window.name, node.getRoleName(), path_of(node)))
        except Exception:
            pass
    return found


def path_of(node):
    steps = []
    while node is not None and len(steps) < 6:
        try:
            steps.append(node.name or node.getRoleName())
            node = node.parent
        except Exception:
            break
    return ' < '.join(steps)


def silent_labels(screen, shown):
    """Labels whose shown text is a value but reach a screen reader as a name alone."""
    found = []
    for window, node in shown:
        try:
            if node.getRoleName() != 'label':
                continue
            text = node.queryText().getText(0, -1).strip()
        except Exception:
            continue
        spoken = ' '.join((node.name, node.description))
        if text and text not in spoken:
            found.append('%s › "%s" shows "%s"' % (window.name, node.name, text))
    return found


ITEM_ROLES_SHOWN = ('list item', 'menu item', 'check menu item', 'radio menu item')


def phantom_items(screen, shown):
    """Entries that read as shown but have no place on the screen: no size,
    or outside it."""
    pyatspi = screen.pyatspi
    found = []
    for window, node in shown:
        try:
            if node.getRoleName() not in ITEM_ROLES_SHOWN:
                continue
            box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        except Exception:
            continue
        on_screen = box.x + box.width > 0 and box.y + box.height > 0 and box.x < 1280 and box.y < 800
        if box.width <= 0 or box.height <= 0 or not on_screen:
            found.append('%s › %s "%s" at %d,%d %dx%d' % (window.name, node.getRoleName(), node.name, box.x,
                                                           box.y, box.width, box.height))
    return found


class Findings:
    """What a screen reader misses on the screens looked at."""

    def __init__(self, screen, shots=None):
        self.screen = screen
        self.unnamed = []
        self.silent = []
        self.phantoms = []
        self.shots = shots
        self.looked = 0

    def look(self, what):
        self.screen.settle()
        roots = self.screen.windows()
        log('looking at', what)
        if self.shots:
            # For a person's look at each screen: LIRABEL_WALK_SHOTS names a folder.
            self.looked += 1
            name = '%02d %s.png' % (self.looked, ''.join(c if c.isalnum() else ' ' for c in what).strip())
            subprocess.run(['import', '-window', 'root', os.path.join(self.shots, name)], check=False,
                           timeout=STEP_SECONDS, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # One pass over the windows' nodes serves the three checks.
        shown = [(window, node) for window in roots for node in self.screen.nodes(window)]
        for found, into in ((unnamed_controls(self.screen, shown), self.unnamed),
                            (silent_labels(self.screen, shown), self.silent),
                            (phantom_items(self.screen, shown), self.phantoms)):
            into.extend(entry for entry in found if entry not in into)


def sweep(screen, look):
    """The screens reached from the main window that the walk did not pass."""
    Progress.enter('the sweep of the other screens')

    def close_top(name):
        top = screen.windows()[-1]
        screen.act(screen.wait_named(name, roots=[top]), 'Press')

    screen.press('Chapitres')
    screen.wait_named('Terminé')
    look('the chapters')
    # A chapter's own action jumps there and closes the list.
    chapters = screen.wait_named('Chapitres', ('list',))
    screen.wait('the chapters\' rows', lambda: chapters.childCount >= 2)
    screen.act(chapters.getChildAtIndex(1), 'Press')
    screen.wait_gone('Terminé')
    screen.wait('the second chapter playing', lambda: screen.find_all(
        lambda node: 'La chèvre' in node.name and node.getRoleName() == 'label'))
    close_top('Fermer')  # the player
    screen.wait_gone('Chapitres')
    close_top('Fermer')  # the audiobook's sheet
    screen.wait_gone('Écouter')
    screen.press('Réglages')
    screen.wait_named('Revoir le tutoriel')
    look('the settings')
    screen.press('Voix de narration')
    screen.wait_named('Retour aux réglages')
    look('the narration voices')
    screen.press('Retour aux réglages')
    screen.press('Terminé')
    screen.wait_gone('Revoir le tutoriel')
    screen.press('Lecture')
    screen.wait_named('Terminé')
    look('the reading statistics')
    screen.press('Terminé')
    screen.wait_gone('Terminé')
    screen.press('Vocabulaire')

    def delete_buttons():
        return screen.find_all(lambda node: node.name.startswith('Supprimer «\u00a0')
                               and node.getRoleName() == 'push button' and screen.showing(node))

    # The passage kept from the translation panel, deleted from inside its row.
    remove = screen.wait('the kept passage\'s delete button', delete_buttons)[0]
    look('the vocabulary')
    screen.act(remove, 'Press')
    screen.wait('the notebook emptied', lambda: not delete_buttons() and screen.find_all(
        lambda node: node.name == 'Carnet vide' and node.getRoleName() == 'label' and screen.showing(node)))
    close_top('Fermer')
    screen.wait_gone('Carnet vide', ('label',))
    entries = open_menu(screen, screen.wait_named('Ajouter', MENU_BUTTON_ROLES), 'Press', look, '"Ajouter"')
    files = [entry for entry in entries if entry.name == 'Des fichiers…']
    if not files:
        raise WalkFailure('"Ajouter" offers %s' % [entry.name for entry in entries])
    screen.act(files[0], 'Press')
    screen.wait('the import dialog', lambda: [w for w in screen.windows() if w.name == 'Ajouter des livres'])
    look('the import dialog')
    dialog = [w for w in screen.windows() if w.name == 'Ajouter des livres'][0]
    screen.act(screen.wait_named('Annuler', roots=[dialog]), 'Press')
    screen.wait('the import dialog to close',
                lambda: not [w for w in screen.windows() if w.name == 'Ajouter des livres'])


def close_from_window_manager(screen, app, display, audiobook_title, look):
    """The window manager closes the main window under the player: lirabel closes both and ends."""
    Progress.enter('the main window closed by the window manager')
    open_card_with_keyboard(screen, audiobook_title)
    screen.press('Écouter')
    screen.wait_named('Chapitres')
    look('the audiobook player again')
    close_as_window_manager(display, 'Lirabel')
    try:
        app.wait(STEP_SECONDS)
    except subprocess.TimeoutExpired:
        pass
    if app.poll() is None:
        raise WalkFailure('the window manager\'s close of the main window did nothing under the player')
    if app.returncode != 0:
        raise WalkFailure('lirabel ended with %s after the window manager\'s close' % app.returncode)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    lirabel = sys.argv[1]
    servers_path = os.environ.get('LIRABEL_CALIBRE_SERVERS', '')
    if not os.path.exists(servers_path):
        sys.exit('the calibre-server fixture writes servers.json (run through ctest)')
    with open(servers_path, encoding='utf-8') as f:
        fixture = json.load(f)

    scratch = tempfile.mkdtemp(prefix='lirabel-a11y.')
    processes = Processes()
    watchdog = start_watchdog(WALK_SECONDS, processes)
    model = ModelServer()
    status = 1
    try:
        env = session_env(scratch)
        env['DISPLAY'] = start_xvfb(processes, env)
        start_accessibility_bus(processes, env)
        os.environ['DISPLAY'] = env['DISPLAY']
        import pyatspi  # after the bus is up: it connects at once

        audiobook_title = 'Contes du soir'
        folder = os.path.join(scratch, audiobook_title)
        make_audiobook(folder)
        app_env = lirabel_env(env)
        app_log = open(os.path.join(scratch, 'lirabel.log'), 'w')
        app = processes.start([lirabel, folder], app_env, stdout=app_log, stderr=subprocess.STDOUT)
        screen = Screen(pyatspi, 'Lirabel')
        screen.wait('lirabel on the accessibility bus', lambda: app.poll() is None and screen.application(),
                    SERVER_SECONDS)
        findings = Findings(screen, os.environ.get('LIRABEL_WALK_SHOTS'))
        walk(screen, fixture, audiobook_title, model.url, findings.look)
        sweep(screen, findings.look)
        if findings.unnamed or findings.silent or findings.phantoms:
            print('Controls without an accessible name:', *findings.unnamed, sep='\n  ', flush=True)
            print('Labels showing a value they do not expose:', *findings.silent, sep='\n  ', flush=True)
            print('Entries read as shown that are nowhere on screen:', *findings.phantoms, sep='\n  ', flush=True)
            raise WalkFailure('a screen reader misses %d controls and %d values, and finds %d phantom entries'
                              % (len(findings.unnamed), len(findings.silent), len(findings.phantoms)))
        if app.poll() is not None:
            raise WalkFailure('lirabel ended during the walk (%s)' % app.returncode)
        close_from_window_manager(screen, app, env['DISPLAY'], audiobook_title, lambda what: log('looking at', what))
        log('PASS')
        status = 0
    except (WalkFailure, WalkTimeout) as failure:
        log('FAIL:', failure)
        if processes.xvfb is not None:
            log('the check\'s Xvfb', describe_end(processes.xvfb))
    finally:
        watchdog.cancel()
        processes.stop_all()
        model.stop()
        log_path = os.path.join(scratch, 'lirabel.log')
        if status != 0 and os.path.exists(log_path):
            with open(log_path, encoding='utf-8', errors='replace') as f:
                tail = f.read()[-4000:]
            log('lirabel said:', tail)
        shutil.rmtree(scratch, ignore_errors=True)
    sys.exit(status)


if __name__ == '__main__':
    main()
