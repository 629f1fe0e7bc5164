"""What the checks that drive the real lirabel over the accessibility bus share.

Each check runs in its own X server (Xvfb at 1280x800) and accessibility bus,
inside the D-Bus session scripts/own-bus.sh gives it, with throw-away HOME and
XDG folders. Every wait is on a condition and bounded; a watchdog ends the
check, and every process it started, whatever happens.
"""

import ctypes
import faulthandler
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

STEP_SECONDS = 20
# libatspi gives up on a call to the application after 800 ms unless told
# otherwise: on a loaded machine, where lirabel's GUI thread waits for a core,
# a node was then skipped as if gone, or the step failed with NoReply. An
# application that answers late is waited for; one that hangs is the
# watchdog's.
CALL_TIMEOUT_MS = 20000


class WalkFailure(Exception):
    pass


class WalkTimeout(BaseException):
    """The whole check ran out of time: no `except Exception` on the way swallows it."""


def log(*parts):
    print('[%6.1f s]' % (time.monotonic() - STARTED), *parts, flush=True)


STARTED = time.monotonic()


class Progress:
    """Where the check is: the part it walks and what it waits for, for the
    watchdog to say where a check that ran out of time stood."""

    part = 'starting'
    waiting = None

    @classmethod
    def enter(cls, part):
        cls.part = part
        log(part)

    @classmethod
    def where(cls):
        return 'in "%s", %s' % (cls.part, 'waiting for %s' % cls.waiting if cls.waiting else 'between waits')


class Processes:
    """The processes the walk starts, each in its own group, all stopped at the end."""

    def __init__(self):
        self.started = []
        # The check's X server, once started: a check that fails says whether it still runs.
        self.xvfb = None

    def stop(self, process):
        """Stops one of them now."""
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()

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


class Watchdog:
    """Ends the check after seconds: first as an exception the check reports,
    then, should the main thread be stuck inside a call that never returns,
    with every thread's stack printed and every process it started stopped."""

    GRACE_SECONDS = 15

    def __init__(self, seconds, processes):
        def expired(*_):
            raise WalkTimeout('the check took more than %d s, %s' % (seconds, Progress.where()))

        def last_resort():
            log('still running %d s after the time-out, %s; where each thread is:'
                % (self.GRACE_SECONDS, Progress.where()))
            faulthandler.dump_traceback(all_threads=True)
            processes.stop_all()
            os._exit(1)

        signal.signal(signal.SIGALRM, expired)
        signal.alarm(seconds)
        self.timer = threading.Timer(seconds + self.GRACE_SECONDS, last_resort)
        self.timer.daemon = True
        self.timer.start()

    def cancel(self):
        signal.alarm(0)
        self.timer.cancel()


def start_watchdog(seconds, processes):
    return Watchdog(seconds, processes)


def session_env(scratch):
    """The environment of a check: throw-away HOME and XDG folders under scratch."""
    env = dict(os.environ)
    env['HOME'] = os.path.join(scratch, 'home')
    for key, folder in (('XDG_DATA_HOME', 'data'), ('XDG_CONFIG_HOME', 'config'), ('XDG_CACHE_HOME', 'cache')):
        env[key] = os.path.join(scratch, folder)
    for key in ('HOME', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME'):
        os.makedirs(env[key])
    return env


def lirabel_env(env):
    """What lirabel runs with: the X display, its accessibility always on, no sound."""
    return dict(env, QT_QPA_PLATFORM='xcb', QT_ACCESSIBILITY='1', QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1',
                LIRABEL_AUDIO_OUTPUT='null')


class XClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [('client', XClientMessage), ('pad', ctypes.c_long * 24)]


class X11:
    """What a window manager does to lirabel's windows, through Xlib itself
    (the check's X server runs no window manager)."""

    ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    ignore_errors = None

    def __init__(self, display_name):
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
        x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x11.XRaiseWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XSetErrorHandler.argtypes = [X11.ERROR_HANDLER]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window that is not mapped (Qt's client leader) refuses the focus:
        # an X error, which Xlib's own handler would end the check for.
        X11.ignore_errors = X11.ERROR_HANDLER(lambda display, error: 0)
        x11.XSetErrorHandler(X11.ignore_errors)
        self.x11 = x11
        self.display = x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise WalkFailure('no X display %s' % display_name)

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def windows_named(self, title):
        """The top-level windows named title (Qt's hidden client leader bears the application's name too)."""
        x11 = self.x11
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x11.XQueryTree(self.display, x11.XDefaultRootWindow(self.display), ctypes.byref(root),
                              ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count)):
            raise WalkFailure('the X windows could not be listed')
        found = []
        for index in range(count.value):
            name = ctypes.c_char_p()
            if x11.XFetchName(self.display, children[index], ctypes.byref(name)) and name.value:
                if name.value.decode('utf-8', 'replace') == title:
                    found.append(children[index])
                x11.XFree(name)
        if children:
            x11.XFree(children)
        return found

    def send_delete(self, window):
        event = XEvent()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = self.x11.XInternAtom(self.display, b'WM_PROTOCOLS', 0)
        event.client.format = 32
        event.client.data[0] = self.x11.XInternAtom(self.display, b'WM_DELETE_WINDOW', 0)
        event.client.data[1] = 0  # CurrentTime
        self.x11.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x11.XFlush(self.display)

    def focus(self, window):
        # Raised and given the keyboard, as a window manager does with a new window.
        self.x11.XRaiseWindow(self.display, window)
        self.x11.XSetInputFocus(self.display, window, 2, 0)  # RevertToParent, CurrentTime
        self.x11.XSync(self.display, 0)


class XKeyboard:
    """Keys typed into the X server itself (XTest), as a keyboard does: with
    a screen reader listening, keys synthesised by the accessibility registry
    wait on the registry, which waits on the screen reader."""

    CONTROL_L = 0xffe3
    SHIFT_L = 0xffe1

    def __init__(self, display_name):
        self.x = X11(display_name)
        self.xtst = ctypes.cdll.LoadLibrary('libXtst.so.6')
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.x11.XKeysymToKeycode.restype = ctypes.c_ubyte

    def _press(self, keysym, down):
        code = self.x.x11.XKeysymToKeycode(self.x.display, keysym)
        if not code:
            raise WalkFailure('no key types the keysym 0x%x' % keysym)
        self.xtst.XTestFakeKeyEvent(self.x.display, code, 1 if down else 0, 0)

    def type(self, keysym, control=False, shift=False):
        held = [modifier for modifier, down in ((self.CONTROL_L, control), (self.SHIFT_L, shift)) if down]
        for modifier in held:
            self._press(modifier, True)
        self._press(keysym, True)
        self._press(keysym, False)
        for modifier in reversed(held):
            self._press(modifier, False)
        self.x.x11.XSync(self.x.display, 0)


def close_as_window_manager(display_name, title):
    """Sends WM_DELETE_WINDOW to the top-level window named title, as a window manager's close does."""
    x = X11(display_name)
    try:
        targets = x.windows_named(title)
        if not targets:
            raise WalkFailure('no X window is named "%s"' % title)
        for target in targets:
            x.send_delete(target)
    finally:
        x.close()


def activate_as_window_manager(display_name, title):
    """Gives the keyboard to the shown top-level window named title; False while there is none."""
    x = X11(display_name)
    try:
        for target in x.windows_named(title):
            x.focus(target)
        return bool(x.windows_named(title))
    finally:
        x.close()


def display_server(number):
    """The pid of the process that answers on X display number, None when none does."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        try:
            # The display's abstract socket, which every X client here tries first.
            connection.connect('\0/tmp/.X11-unix/X%s' % number)
        except OSError:
            return None
        credentials = connection.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize('3i'))
        return struct.unpack('3i', credentials)[0]


def start_xvfb(processes, env):
    """Starts the check's own Xvfb and returns its display, once that display
    is seen answering from this very Xvfb: lirabel is never started on a
    display number another X server, or none, answers."""
    for attempt in range(3):
        read_end, write_end = os.pipe()
        xvfb = processes.start(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1280x800x24', '-nolisten',
                                'tcp', '-ac'], env, pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        processes.xvfb = xvfb
        os.close(write_end)
        number = b''
        deadline = time.time() + STEP_SECONDS
        while not number.endswith(b'\n') and time.time() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        number = number.decode().strip()
        if not number:
            raise WalkFailure('Xvfb gave no display number (it %s)' % describe_end(xvfb))
        server = display_server(number)
        if server == xvfb.pid:
            return ':' + number
        log('display :%s is answered by %s, not by the Xvfb started for it (pid %d, which %s); again'
            % (number, 'pid %d' % server if server else 'nothing', xvfb.pid, describe_end(xvfb)))
        processes.stop(xvfb)
    raise WalkFailure('no Xvfb of the check answered on the display it gave')


def describe_end(process):
    """How a process the check started stands: running, or how it ended."""
    code = process.poll()
    if code is None:
        return 'still runs'
    return 'was ended by signal %d' % -code if code < 0 else 'exited with %d' % code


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


RETURN, DOWN, RIGHT, ESCAPE = 0xff0d, 0xff54, 0xff53, 0xff1b
CONTROL_MASK = 1 << 2  # X11's ControlMask
LETTER_A, EQUAL = 0x61, 0x3d
class Screen:
    """What a screen reader reaches of the running application."""

    def __init__(self, pyatspi, application_name, keyboard=None):
        self.pyatspi = pyatspi
        self.name = application_name
        # Keys go through the accessibility registry unless an XKeyboard is given.
        self.keyboard = keyboard
        self.app = None
        pyatspi.setTimeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)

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

    def first(self, predicate, roots=None):
        """The first shown node for which predicate holds, window by window; None when there is none."""
        for window in roots if roots is not None else self.windows():
            for node in self.nodes(window):
                try:
                    if predicate(node):
                        return node
                except Exception:
                    pass
        return None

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
        """Probes until probe() holds. Fails only once a probe begun after the
        deadline still finds nothing: a probe slowed by a loaded machine past
        the deadline is not taken for a negative answer."""
        deadline = time.monotonic() + seconds
        outer, Progress.waiting = Progress.waiting, what
        # Every probe is answered on lirabel's GUI thread: a wait that lasts
        # probes less and less often, leaving the application the time to
        # get where it is awaited.
        pause = 0.1
        try:
            while True:
                began = time.monotonic()
                result = probe()
                if result:
                    return result
                if began >= deadline:
                    break
                time.sleep(pause)
                pause = min(pause * 1.5, 1.0)
        finally:
            Progress.waiting = outer
        raise WalkFailure('waited %ds for %s; on screen: %s' % (seconds, what, self.describe()))

    def wait_named(self, name, roles=('push button',), seconds=STEP_SECONDS, roots=None):
        return self.wait('"%s" (%s)' % (name, ', '.join(roles)),
                         lambda: self.first_named(name, roles, roots() if callable(roots) else roots), seconds)

    def first_named(self, name, roles, roots=None):
        return self.first(lambda node: node.name == name and node.getRoleName() in roles, roots)

    def wait_gone(self, name, roles=('push button',), seconds=STEP_SECONDS):
        self.wait('"%s" to go away' % name, lambda: not self.first_named(name, roles), seconds)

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
        """Types a key; the caller waits for what it does."""
        if self.keyboard:
            self.keyboard.type(keysym)
            return
        self.pyatspi.Registry.generateKeyboardEvent(keysym, None, self.pyatspi.KEY_SYM)

    def control_key(self, keysym):
        """keysym with Control held, as a shortcut is typed."""
        if self.keyboard:
            self.keyboard.type(keysym, control=True)
            return
        registry = self.pyatspi.Registry
        registry.generateKeyboardEvent(CONTROL_MASK, None, self.pyatspi.KEY_LOCKMODIFIERS)
        try:
            registry.generateKeyboardEvent(keysym, None, self.pyatspi.KEY_SYM)
        finally:
            registry.generateKeyboardEvent(CONTROL_MASK, None, self.pyatspi.KEY_UNLOCKMODIFIERS)

    def signature(self):
        """What the windows show, by name and role: it changes when a screen changes."""
        found = []
        for window in self.windows():
            for node in self.nodes(window):
                try:
                    found.append((node.name, node.getRoleName()))
                except Exception:
                    pass
        return found

    def outline(self):
        """The shown windows and their first two levels, by name and role: cheap to take."""
        found = []
        for window in self.windows():
            found.append((window.name, window.childCount))
            for index in range(window.childCount):
                try:
                    child = window.getChildAtIndex(index)
                    found.append((child.name, child.getRoleName(), child.childCount, self.showing(child)))
                except Exception:
                    pass
        return found

    def settle(self):
        """Waits until two looks in a row see the same windows: the screen is laid out."""
        last = [None]

        def same():
            now = self.outline()
            steady, last[0] = now == last[0], now
            return steady

        self.wait('the screen to settle', same)

    def listen(self, event_types, source):
        """Starts recording the accessibility events of those types that source
        sends (every object's, source None)."""
        return EventRecorder(self.pyatspi, event_types, source)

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
            if self.first_named(name, roles, [window]):
                return window
        return None


class EventRecorder:
    """Accessibility events of one object (of any, source None), as a screen
    reader receives them."""

    class Event:
        def __init__(self, event):
            self.type = event.type
            self.detail1 = event.detail1
            self.detail2 = event.detail2
            self.any_data = event.any_data

    def __init__(self, pyatspi, event_types, source):
        from gi.repository import GLib
        self.context = GLib.MainContext.default()
        self.pyatspi = pyatspi
        self.types = event_types
        self.source = source
        self.events = []
        pyatspi.Registry.registerEventListener(self.record, *event_types)

    def record(self, event):
        try:
            if self.source is None or event.source == self.source:
                self.events.append(EventRecorder.Event(event))
        except Exception:
            pass

    def received(self):
        # Events come in through the main loop this check does not otherwise run.
        while self.context.iteration(False):
            pass
        return list(self.events)

    def stop(self):
        self.pyatspi.Registry.deregisterEventListener(self.record, *self.types)


def open_card_with_keyboard(screen, title):
    """Moves through the grid with the arrow keys to title's card, then presses Enter."""
    grid = screen.wait('the library grid', lambda: screen.named('Bibliothèque', ('list',)))[0]
    screen.wait('the grid\'s cards', lambda: grid.childCount > 0)
    grid.queryComponent().grabFocus()
    # Each arrow key is followed by the keyboard's move; one typed before the
    # grid had the focus moves nothing and is typed again.
    for _ in range(grid.childCount + 3):
        before = screen.current_child(grid)
        if before is not None and title in before.name:
            break
        screen.key(RIGHT)
        try:
            screen.wait('the arrow key to move in the grid', lambda: (
                screen.current_child(grid) not in (None, before) and screen.current_child(grid)), 5)
        except WalkFailure:
            continue
    current = screen.current_child(grid)
    if current is None or title not in current.name:
        raise WalkFailure('the arrow keys never reached the card of "%s"' % title)
    screen.key(RETURN)


