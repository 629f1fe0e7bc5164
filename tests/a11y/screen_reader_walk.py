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
accessible name and the value-bearing labels that expose no value; both lists
must be empty. Last, the window manager closes the main
window while the reader is open: lirabel closes the reader and ends.

Usage: screen_reader_walk.py LIRABEL_EXECUTABLE
Every wait is bounded; a watchdog ends the walk whatever happens.
"""

import ctypes
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from urllib.parse import urlsplit, urlunsplit

WALK_SECONDS = 540
SERVER_SECONDS = 60
STEP_SECONDS = 20

# Roles a user works; each needs a name a screen reader can say.
CONTROL_ROLES = {
    'push button', 'toggle button', 'check box', 'radio button', 'combo box', 'text', 'password text',
    'entry', 'slider', 'spin button', 'list item', 'page tab', 'link', 'menu item', 'check menu item',
    'radio menu item', 'push button menu', 'dial', 'table cell', 'tree item',
}
# What a screen reader says as it passes, though nobody works it: scroll bars,
# icons, size grips. Anything else that takes the focus needs a name too.
CHROME_ROLES = {'scroll bar', 'icon', 'image', 'unknown'}


class WalkFailure(Exception):
    pass


def log(*parts):
    print(*parts, flush=True)


class Processes:
    """The processes the walk starts, each in its own group, all stopped at the end."""

    def __init__(self):
        self.started = []

    def start(self, command, env, **options):
        process = subprocess.Popen(command, env=env, start_new_session=True, **options)
        self.started.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        deadline = time.time() + 10
        for process in reversed(self.started):
            try:
                process.wait(max(0.1, deadline - time.time()))
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()


def start_xvfb(processes, env):
    read_end, write_end = os.pipe()
    processes.start(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1280x800x24', '-nolisten', 'tcp',
                     '-ac'], env, pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b''
    deadline = time.time() + STEP_SECONDS
    while not number.endswith(b'\n') and time.time() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        raise WalkFailure('Xvfb gave no display number')
    return ':' + number.decode().strip()


def start_accessibility_bus(processes, env):
    # The launcher owns org.a11y.Bus on the session bus; the registry it
    # activates on the accessibility bus inherits DISPLAY, which synthesised
    # key presses need.
    subprocess.run(['dbus-update-activation-environment', 'DISPLAY=' + env['DISPLAY']], env=env, check=False,
                   timeout=STEP_SECONDS)
    launcher = next((path for path in ('/usr/libexec/at-spi-bus-launcher', '/usr/lib/at-spi2-core/at-spi-bus-launcher')
                     if os.path.exists(path)), None)
    if not launcher:
        raise WalkFailure('at-spi-bus-launcher is missing (package at-spi2-core)')
    processes.start([launcher, '--launch-immediately'], env)
    deadline = time.time() + STEP_SECONDS
    while time.time() < deadline:
        answer = subprocess.run(['gdbus', 'call', '--session', '--dest', 'org.a11y.Bus', '--object-path',
                                 '/org/a11y/bus', '--method', 'org.a11y.Bus.GetAddress'],
                                env=env, capture_output=True, text=True, timeout=STEP_SECONDS)
        if answer.returncode == 0 and 'unix:' in answer.stdout:
            return
        time.sleep(0.2)
    raise WalkFailure('the accessibility bus did not start')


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


class XClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [('client', XClientMessage), ('pad', ctypes.c_long * 24)]


def close_as_window_manager(display_name, title):
    """Sends WM_DELETE_WINDOW to the top-level window named title, as a window manager's close does."""
    x11 = ctypes.cdll.LoadLibrary('libX11.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise WalkFailure('no X display %s' % display_name)
    try:
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                              ctypes.byref(children), ctypes.byref(count)):
            raise WalkFailure('the X windows could not be listed')
        # Qt's hidden client leader bears the application's name too: each gets the message.
        targets = []
        for index in range(count.value):
            name = ctypes.c_char_p()
            if x11.XFetchName(display, children[index], ctypes.byref(name)) and name.value:
                if name.value.decode('utf-8', 'replace') == title:
                    targets.append(children[index])
                x11.XFree(name)
        if children:
            x11.XFree(children)
        if not targets:
            raise WalkFailure('no X window is named "%s"' % title)
        for target in targets:
            event = XEvent()
            event.client.type = 33  # ClientMessage
            event.client.window = target
            event.client.message_type = x11.XInternAtom(display, b'WM_PROTOCOLS', 0)
            event.client.format = 32
            event.client.data[0] = x11.XInternAtom(display, b'WM_DELETE_WINDOW', 0)
            event.client.data[1] = 0  # CurrentTime
            x11.XSendEvent(display, target, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def make_audiobook(folder):
    os.makedirs(folder)
    for name in ('01 Le loup.wav', '02 La chèvre.wav'):
        subprocess.run(['ffmpeg', '-v', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=30', '-ac', '1',
                        os.path.join(folder, name)], check=True, timeout=STEP_SECONDS)


class Screen:
    """What a screen reader reaches of the running application."""

    def __init__(self, pyatspi, application_name):
        self.pyatspi = pyatspi
        self.name = application_name
        self.app = None

    # --- looking ---------------------------------------------------------

    def application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            child = desktop.getChildAtIndex(index)
            if child is not None and child.name == self.name:
                return child
        return None

    def windows(self):
        app = self.application()
        if app is None:
            return []
        return [app.getChildAtIndex(i) for i in range(app.childCount)
                if app.getChildAtIndex(i) is not None and self.showing(app.getChildAtIndex(i))]

    def showing(self, node):
        try:
            state = node.getState()
            return state.contains(self.pyatspi.STATE_SHOWING) and state.contains(self.pyatspi.STATE_VISIBLE)
        except Exception:
            return False

    def has_state(self, node, state):
        try:
            return node.getState().contains(state)
        except Exception:
            return False

    def nodes(self, root):
        """Every shown node under root, root first."""
        pending = [root]
        seen = 0
        while pending and seen < 20000:
            node = pending.pop(0)
            seen += 1
            if node is None or not self.showing(node):
                continue
            yield node
            try:
                count = node.childCount
            except Exception:
                continue
            for index in range(count):
                try:
                    pending.append(node.getChildAtIndex(index))
                except Exception:
                    pass

    def find_all(self, predicate, roots=None):
        found = []
        for window in roots if roots is not None else self.windows():
            for node in self.nodes(window):
                try:
                    if predicate(node):
                        found.append(node)
                except Exception:
                    pass
        return found

    def named(self, name, roles, roots=None):
        return self.find_all(lambda node: node.name == name and node.getRoleName() in roles, roots)

    def wait(self, what, probe, seconds=STEP_SECONDS):
        deadline = time.time() + seconds
        while time.time() < deadline:
            result = probe()
            if result:
                return result
            time.sleep(0.2)
        raise WalkFailure('waited %ds for %s; on screen: %s' % (seconds, what, self.describe()))

    def wait_named(self, name, roles=('push button',), seconds=STEP_SECONDS, roots=None):
        found = self.wait('"%s" (%s)' % (name, ', '.join(roles)),
                          lambda: self.named(name, roles, roots() if callable(roots) else roots), seconds)
        return found[0]

    def wait_gone(self, name, roles=('push button',), seconds=STEP_SECONDS):
        self.wait('"%s" to go away' % name, lambda: not self.named(name, roles), seconds)

    def describe(self):
        lines = []
        for window in self.windows():
            names = []
            for node in self.nodes(window):
                try:
                    if node.name:
                        names.append('%s[%s]' % (node.name, node.getRoleName()))
                except Exception:
                    pass
            lines.append('%s: %s' % (window.name, '; '.join(names[:80])))
        return '\n  '.join([''] + lines)

    # --- acting ----------------------------------------------------------

    def act(self, node, action):
        actions = node.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        if action not in names:
            raise WalkFailure('"%s" offers %s, not %s' % (node.name, names, action))
        actions.doAction(names.index(action))

    def press(self, name, roots=None):
        self.act(self.wait_named(name, roots=roots), 'Press')

    def set_text(self, name, text):
        field = self.wait_named(name, ('text', 'password text', 'entry'))
        field.queryEditableText().setTextContents(text)

    def key(self, keysym):
        self.pyatspi.Registry.generateKeyboardEvent(keysym, None, self.pyatspi.KEY_SYM)
        time.sleep(0.15)

    def control_key(self, keysym):
        """keysym with Control held, as a shortcut is typed."""
        registry = self.pyatspi.Registry
        registry.generateKeyboardEvent(CONTROL_MASK, None, self.pyatspi.KEY_LOCKMODIFIERS)
        try:
            registry.generateKeyboardEvent(keysym, None, self.pyatspi.KEY_SYM)
        finally:
            registry.generateKeyboardEvent(CONTROL_MASK, None, self.pyatspi.KEY_UNLOCKMODIFIERS)
        time.sleep(0.15)

    def current_child(self, node):
        """The child the keyboard is on: focused, or selected while the window waits for activation."""
        for state in (self.pyatspi.STATE_FOCUSED, self.pyatspi.STATE_SELECTED):
            for index in range(node.childCount):
                child = node.getChildAtIndex(index)
                if child is not None and self.has_state(child, state):
                    return child
        return None

    def dialog_with(self, name, roles=('push button',)):
        """The top-level window holding the control named name."""
        for window in self.windows():
            if self.named(name, roles, [window]):
                return window
        return None


RETURN, DOWN, RIGHT, ESCAPE = 0xff0d, 0xff54, 0xff53, 0xff1b
CONTROL_MASK = 1 << 2  # X11's ControlMask
LETTER_A, EQUAL = 0x61, 0x3d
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


def open_card_with_keyboard(screen, title):
    """Moves through the grid with the arrow keys to title's card, then presses Enter."""
    grid = screen.wait('the library grid', lambda: screen.named('Bibliothèque', ('list',)))[0]
    screen.wait('the grid\'s cards', lambda: grid.childCount > 0)
    grid.queryComponent().grabFocus()
    for _ in range(grid.childCount + 1):
        screen.key(RIGHT)
        current = screen.current_child(grid)
        if current is not None and title in current.name:
            break
    else:
        raise WalkFailure('the arrow keys never reached the card of "%s"' % title)
    screen.key(RETURN)


def select_page_from_keyboard(screen):
    """Gives the page the keyboard and selects its text with Ctrl+A."""
    document = screen.wait_named('Document', ('document frame',), SERVER_SECONDS)
    document.queryComponent().grabFocus()
    screen.wait('the page focused', lambda: screen.has_state(document, screen.pyatspi.STATE_FOCUSED))

    # The page's text is read once the page shows: Ctrl+A again until it is there.
    def selected():
        screen.control_key(LETTER_A)
        time.sleep(0.3)
        return screen.named('Surligner', MENU_BUTTON_ROLES)

    screen.wait('the page\'s text selected with Ctrl+A', selected)


def read_page_without_a_mouse(screen, look):
    # The page number typed into its field, as a screen reader sets a value.
    field = screen.wait_named('Numéro de page', ('spin button',), SERVER_SECONDS)
    field.queryValue().currentValue = 3.0
    pages = screen.wait_named('Page', ('slider',))
    screen.wait('page 3 shown', lambda: 'Page 3 sur 3' in pages.description)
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

    log('welcome')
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
        screen.press('Suivant')
        time.sleep(0.5)
        look('the welcome, step %d' % (step + 4))
    screen.press('Commencer')
    screen.wait_gone('Commencer')

    log('a book opened from the grid with the keyboard')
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

    log('the page without a mouse: page 3 by its number, a zoom, a highlight, a translation kept')
    read_page_without_a_mouse(screen, look)

    log('the reader with its bilingual pane, its menus and "Écouter"')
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
    screen.wait_named('Lecture ou pause', seconds=SERVER_SECONDS)
    look('the reader listening')
    reader = screen.dialog_with('Lecture ou pause')

    log('the spoken digests')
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

    log('the reader\'s toolbar with the keyboard, car mode, Escape')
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
    screen.wait_gone('Lecture ou pause')
    sheet = screen.dialog_with('Lire (PDF)')
    screen.act(screen.named('Fermer', ('push button',), [sheet])[0], 'Press')
    screen.wait_gone('Lire (PDF)')

    log('the audiobook player seeking through its slider')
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


def unnamed_controls(screen, roots):
    found = []
    for window in roots:
        for node in screen.nodes(window):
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


def silent_labels(screen, roots):
    """Labels whose shown text is a value but reach a screen reader as a name alone."""
    found = []
    for window in roots:
        for node in screen.nodes(window):
            try:
                if node.getRoleName() != 'label':
                    continue
                shown = node.queryText().getText(0, -1).strip()
            except Exception:
                continue
            spoken = ' '.join((node.name, node.description))
            if shown and shown not in spoken:
                found.append('%s › "%s" shows "%s"' % (window.name, node.name, shown))
    return found


class Findings:
    """What a screen reader misses on the screens looked at."""

    def __init__(self, screen, shots=None):
        self.screen = screen
        self.unnamed = []
        self.silent = []
        self.shots = shots
        self.looked = 0

    def look(self, what):
        time.sleep(0.5)
        roots = self.screen.windows()
        log('looking at', what)
        if self.shots:
            # For a person's look at each screen: LIRABEL_WALK_SHOTS names a folder.
            self.looked += 1
            name = '%02d %s.png' % (self.looked, ''.join(c if c.isalnum() else ' ' for c in what).strip())
            subprocess.run(['import', '-window', 'root', os.path.join(self.shots, name)], check=False,
                           timeout=STEP_SECONDS, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for found, into in ((unnamed_controls(self.screen, roots), self.unnamed),
                            (silent_labels(self.screen, roots), self.silent)):
            into.extend(entry for entry in found if entry not in into)


def sweep(screen, look):
    """The screens reached from the main window that the walk did not pass."""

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
    open_card_with_keyboard(screen, audiobook_title)
    screen.press('Écouter')
    screen.wait_named('Chapitres')
    look('the audiobook player again')
    close_as_window_manager(display, 'Lirabel')
    deadline = time.time() + STEP_SECONDS
    while app.poll() is None and time.time() < deadline:
        time.sleep(0.2)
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

    def watchdog(*_):
        raise WalkFailure('the walk took more than %d s' % WALK_SECONDS)

    signal.signal(signal.SIGALRM, watchdog)
    signal.alarm(WALK_SECONDS)
    scratch = tempfile.mkdtemp(prefix='lirabel-a11y.')
    processes = Processes()
    model = ModelServer()
    status = 1
    try:
        env = dict(os.environ)
        env['HOME'] = os.path.join(scratch, 'home')
        for key, folder in (('XDG_DATA_HOME', 'data'), ('XDG_CONFIG_HOME', 'config'), ('XDG_CACHE_HOME', 'cache')):
            env[key] = os.path.join(scratch, folder)
        for key in ('HOME', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME'):
            os.makedirs(env[key])
        env['DISPLAY'] = start_xvfb(processes, env)
        start_accessibility_bus(processes, env)
        os.environ['DISPLAY'] = env['DISPLAY']
        import pyatspi  # after the bus is up: it connects at once

        audiobook_title = 'Contes du soir'
        folder = os.path.join(scratch, audiobook_title)
        make_audiobook(folder)
        app_env = dict(env, QT_QPA_PLATFORM='xcb', QT_ACCESSIBILITY='1', QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1',
                       LIRABEL_AUDIO_OUTPUT='null')
        app_log = open(os.path.join(scratch, 'lirabel.log'), 'w')
        app = processes.start([lirabel, folder], app_env, stdout=app_log, stderr=subprocess.STDOUT)
        screen = Screen(pyatspi, 'Lirabel')
        screen.wait('lirabel on the accessibility bus', lambda: app.poll() is None and screen.application(),
                    SERVER_SECONDS)
        findings = Findings(screen, os.environ.get('LIRABEL_WALK_SHOTS'))
        walk(screen, fixture, audiobook_title, model.url, findings.look)
        sweep(screen, findings.look)
        if findings.unnamed or findings.silent:
            print('Controls without an accessible name:', *findings.unnamed, sep='\n  ', flush=True)
            print('Labels showing a value they do not expose:', *findings.silent, sep='\n  ', flush=True)
            raise WalkFailure('a screen reader misses %d controls and %d values'
                              % (len(findings.unnamed), len(findings.silent)))
        if app.poll() is not None:
            raise WalkFailure('lirabel ended during the walk (%s)' % app.returncode)
        close_from_window_manager(screen, app, env['DISPLAY'], audiobook_title, lambda what: log('looking at', what))
        log('PASS')
        status = 0
    except WalkFailure as failure:
        log('FAIL:', failure)
    finally:
        signal.alarm(0)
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
