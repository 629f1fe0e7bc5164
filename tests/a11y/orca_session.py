"""Orca, Debian's screen reader, started and stopped for a check: no sound,
everything it would say written down for the check to read.

Orca speaks through a speech server; this one (written into Orca's own
settings folder, which Orca puts on its module path) says nothing and writes
each utterance to a file at once (Orca's own debug log, kept beside it for a
failure's report, is written in blocks). Orca runs on the check's own X
display, session bus and accessibility bus.
"""

import json
import os
import shutil
import subprocess
import sys
import time

from desktop_session import STEP_SECONDS, WalkFailure, log

SILENT_SPEECH = '''"""A speech server for Orca that says nothing and writes down, one JSON
string a line, each utterance Orca hands it, to the file LIRABEL_ORCA_SPEECH
names."""
import json
import os

from orca import speechserver


class SpeechServer(speechserver.SpeechServer):
    _instance = None

    def __init__(self):
        super().__init__()
        self.log = open(os.environ['LIRABEL_ORCA_SPEECH'], 'a', encoding='utf-8', buffering=1)

    def write(self, text):
        if text:
            self.log.write(json.dumps(str(text)) + '\\n')

    @staticmethod
    def getFactoryName():
        return 'Lirabel silent speech'

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._instance is None:
            SpeechServer._instance = SpeechServer()
        return SpeechServer._instance

    @staticmethod
    def shutdownActiveServers():
        pass

    def getInfo(self):
        return [self.getFactoryName(), 'silent']

    def getVoiceFamilies(self):
        return []

    def speak(self, text=None, acss=None, interrupt=True):
        self.write(text)

    def speakCharacter(self, character, acss=None):
        self.write(character)

    def speakKeyEvent(self, event, acss=None):
        pass

    def sayAll(self, utteranceIterator, progressCallback):
        # As a server that speaks reports each utterance spoken to its end:
        # Orca then puts the caret there, as a listener hears it.
        for context, acss in utteranceIterator:
            self.write(context.utterance)
            context.currentOffset = context.endOffset
            context.currentEndOffset = None
            progressCallback(context.copy(), speechserver.SayAllContext.COMPLETED)

    def isSpeaking(self):
        return False

    def stop(self):
        pass

    def shutdown(self):
        pass

    def reset(self, text=None, acss=None):
        pass
'''

# Orca refuses to start while any other process of the user is named "orca"
# (its launcher asks pgrep), as a second screen reader on one desktop would
# talk over the first. A check's Orca is alone on its own X display and
# buses, yet another check's, or another checkout's, running at the same
# time made it end at once. This starts Orca as its launcher does, without
# that look around the machine.
ORCA_ALONE = '''import runpy
import sys

launcher = sys.argv.pop(1)
sys.argv[0] = launcher
main = runpy.run_path(launcher, run_name='orca_launcher')['main']
main.__globals__['otherOrcas'] = lambda: []
sys.exit(main())
'''


def orca_settings(echo_characters=False):
    """Orca's settings: speech through the silent server, no braille, no
    sound; each character typed said when echo_characters holds."""
    general = {
        'enableEchoByCharacter': echo_characters,
        'speechServerFactory': 'lirabel_silent_speech',
        'speechServerInfo': None,
        'enableSpeech': True,
        'enableBraille': False,
        'enableBrailleMonitor': False,
        'enableSound': False,
        'enableTutorialMessages': False,
        'firstStart': False,
        'startingProfile': ['Default', 'default'],
        'activeProfile': ['Default', 'default'],
        'profile': ['Default', 'default'],
    }
    return {'general': general,
            'profiles': {'default': dict(general, profile=['Default', 'default'])},
            'pronunciations': {}, 'keybindings': {}}


class Orca:
    """One Orca for one check; what it says is read from its debug log."""

    def __init__(self, processes, env, scratch, echo_characters=False):
        self.folder = os.path.join(scratch, 'orca')
        os.makedirs(self.folder)
        with open(os.path.join(self.folder, 'user-settings.conf'), 'w', encoding='utf-8') as f:
            json.dump(orca_settings(echo_characters), f)
        with open(os.path.join(self.folder, 'lirabel_silent_speech.py'), 'w', encoding='utf-8') as f:
            f.write(SILENT_SPEECH)
        self.log_path = os.path.join(self.folder, 'debug.out')
        self.speech_path = os.path.join(self.folder, 'speech.jsonl')
        executable = shutil.which('orca')
        if not executable:
            raise WalkFailure('orca is missing (package orca)')
        self.output = open(os.path.join(self.folder, 'orca.out'), 'w')
        self.process = processes.start([sys.executable, '-c', ORCA_ALONE, executable, '--user-prefs', self.folder,
                                        '--debug-file', self.log_path],
                                       dict(env, GTK_A11Y='none', LIRABEL_ORCA_SPEECH=self.speech_path),
                                       stdout=self.output, stderr=subprocess.STDOUT)
        self.read_at = 0
        # Orca says it is on once it listens.
        self.wait_to_say('Orca starting', lambda said: len(said) > 0, 90)

    def spoken(self):
        """Everything Orca said, in order."""
        try:
            with open(self.speech_path, encoding='utf-8') as f:
                return [json.loads(line) for line in f if line.endswith('\n')]
        except FileNotFoundError:
            return []

    def mark(self):
        """From here on: what Orca says after this point."""
        self.read_at = len(self.spoken())

    def said_since_mark(self):
        return self.spoken()[self.read_at:]

    def wait_to_say(self, what, heard, seconds=STEP_SECONDS):
        """Waits until heard(utterances since the mark) holds; returns them."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            said = self.said_since_mark()
            if heard(said):
                log('Orca said', said)
                return said
            if self.process.poll() is not None:
                raise WalkFailure('Orca ended (%s) while waiting to hear %s' % (self.process.returncode, what))
            time.sleep(0.1)
        raise WalkFailure('waited %ds to hear %s; Orca said %s' % (seconds, what, self.said_since_mark()))

    def until_quiet(self, quiet_seconds=1.5, seconds=STEP_SECONDS):
        """Waits until Orca has said nothing new for quiet_seconds (a second
        saying of anything would have come by then); returns what it said
        since the mark."""
        count = len(self.said_since_mark())
        quiet_since = time.monotonic()
        deadline = quiet_since + seconds
        while time.monotonic() - quiet_since < quiet_seconds and time.monotonic() < deadline:
            time.sleep(0.1)
            now = len(self.said_since_mark())
            if now != count:
                quiet_since, count = time.monotonic(), now
        return self.said_since_mark()
