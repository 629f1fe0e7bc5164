#!/usr/bin/python3
"""Orca, Debian's screen reader, reads a book in the real lirabel.

Starts its own Xvfb, accessibility bus and Orca (speech written to Orca's
debug log, no sound), then lirabel with a fourteen-page English book opened
from the desktop, and listens to what Orca says while a reader works with the
keyboard: page 12 by its typed number, its heading and three lines read whole
with the caret, Page Down speaking the new page, Escape in the page number
cancelling the typing without closing the book, and the translation of the
page spoken when it arrives.

Usage: orca_reads_the_page.py LIRABEL_EXECUTABLE
"""

import os
import re

from desktop_session import (ESCAPE, RETURN, STEP_SECONDS, WalkFailure, log, open_card_with_keyboard)
import orca_check

CHECK_SECONDS = 300
BOOK_TITLE = 'The Baker of Hollow Lane'
PAGE_COUNT = 14
F7, PAGE_DOWN, UP, DOWN = 0xffc4, 0xff56, 0xff52, 0xff54
LETTER_G = 0x67
DIGITS = {str(d): 0x30 + d for d in range(10)}

# Page 12 and 13 as printed: a heading, then paragraphs wrapped over lines.
PAGE_12 = ('Chapter Twelve, The Loaf', [
    ['The baker handed her a warm loaf and she',
     'thanked him twice before she stopped',
     'at the corner to write it in her diary.'],
    ['Snow fell on the roofs of the old town',
     'while the bells rang for the evening.'],
])
PAGE_13 = ('Chapter Thirteen, The Letter', [
    ['A letter waited on the table when she',
     'came home, sealed with blue wax.'],
])


def page_of(number):
    if number == 12:
        return PAGE_12
    if number == 13:
        return PAGE_13
    return ('Chapter %d' % number, [['This is page %d of the story, where' % number,
                                     'nothing much happens to anybody.']])


def pdf_text(text):
    return text.replace('\\', '\\\\').replace('(', '\\(').replace(')', '\\)')


def write_book(path):
    """A PDF of fourteen pages set in Helvetica: a heading in 20 points, lines
    of 12 points 15 apart, a blank line's space between paragraphs."""
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    pages = add(None)
    regular = add(b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>')
    bold = add(b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>')
    kids = []
    for number in range(1, PAGE_COUNT + 1):
        heading, paragraphs = page_of(number)
        stream = ['BT /F2 20 Tf 72 720 Td (%s) Tj ET' % pdf_text(heading)]
        y = 684
        for paragraph in paragraphs:
            for line in paragraph:
                stream.append('BT /F1 12 Tf 72 %d Td (%s) Tj ET' % (y, pdf_text(line)))
                y -= 15
            y -= 15
        data = '\n'.join(stream).encode('cp1252')
        content = add(b'<< /Length %d >>\nstream\n' % len(data) + data + b'\nendstream')
        kids.append(add(('<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R '
                         '/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> >>'
                         % (pages, content, regular, bold)).encode()))
    objects[catalog - 1] = ('<< /Type /Catalog /Pages %d 0 R >>' % pages).encode()
    objects[pages - 1] = ('<< /Type /Pages /Kids [%s] /Count %d >>'
                          % (' '.join('%d 0 R' % kid for kid in kids), len(kids))).encode()
    info = add(('<< /Title (%s) /Author (Lirabel) >>' % pdf_text(BOOK_TITLE)).encode())
    out = bytearray(b'%PDF-1.4\n')
    offsets = []
    for index, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % index + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for offset in offsets:
        out += b'%010d 00000 n \n' % offset
    out += b'trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (
        len(objects) + 1, catalog, info, xref)
    with open(path, 'wb') as f:
        f.write(out)


def said_whole(line):
    """Whether Orca said line as one utterance, to its last letter."""
    return lambda said: any(' '.join(utterance.split()) == line for utterance in said)


def type_page_number(screen, orca, number):
    orca.mark()
    screen.control_key(LETTER_G)
    field = screen.wait('the page number focused', lambda: [
        node for node in screen.named('Numéro de page', ('spin button',))
        if screen.has_state(node, screen.pyatspi.STATE_FOCUSED)])[0]
    # The digits wait, as a listener's do, until Orca has followed the keys
    # into the field: Orca handles events in order, behind the application,
    # and skips a focus that a later one has already replaced. Typed sooner,
    # the page's focus after Return overtakes the field's, and Orca, never
    # told the keys had left the page, has no page to announce. Only the
    # field's name says Orca is there: its number alone ("1", "selected") is
    # Orca, still behind the reader window's opening, echoing the number
    # selected in a field it has not reached.
    orca.wait_to_say('the page number field', lambda said: any('Numéro de page' in utterance for utterance in said))
    for digit in str(number):
        screen.key(DIGITS[digit])
    return field


def listen(screen, orca, display):
    pyatspi = screen.pyatspi
    open_card_with_keyboard(screen, BOOK_TITLE)
    screen.press('Lire (PDF)')
    page = screen.wait('the page', lambda: screen.find_all(lambda node: node.getRoleName() == 'document frame'),
                       60)[0]
    pages = screen.wait_named('Page', ('slider',))
    screen.wait('the page focused', lambda: screen.has_state(page, pyatspi.STATE_FOCUSED))

    log('page 12 by its number')
    type_page_number(screen, orca, 12)
    orca.mark()
    screen.key(RETURN)
    screen.wait('page 12 shown and focused', lambda: 'Page 12 sur %d' % PAGE_COUNT in pages.description
                and screen.has_state(page, pyatspi.STATE_FOCUSED))
    text = page.queryText()
    screen.wait('page 12\'s text', lambda: text.characterCount > 0)
    # As a listener does, the keys wait until Orca has said where they are:
    # the page focused, named after its number and its book, and the page's
    # first line (said with the focus when the text was there, else as the
    # page turned is announced).
    named = 'Page 12 sur %d, %s' % (PAGE_COUNT, BOOK_TITLE)
    orca.wait_to_say('the page focused', lambda said: any(utterance.startswith(named) for utterance in said)
                     and any('Chapter' in utterance for utterance in said))

    log('the caret through the lines, then back to the heading')
    screen.key(F7)
    screen.wait('the caret shown', lambda: text.caretOffset == 0)
    heading, paragraphs = PAGE_12
    lines = paragraphs[0]
    for line in lines:
        orca.mark()
        screen.key(DOWN)
        orca.wait_to_say('"%s" read whole' % line, said_whole(line))
    for line in [lines[1], lines[0], heading]:
        orca.mark()
        screen.key(UP)
        orca.wait_to_say('"%s" read whole' % line, said_whole(line))

    log('Page Down speaks the new page')
    orca.mark()
    screen.key(PAGE_DOWN)
    screen.wait('page 13 shown', lambda: page.name.startswith('Page 13 sur %d' % PAGE_COUNT))
    heading = PAGE_13[0]
    orca.wait_to_say('page 13 and its heading', lambda said: any(
        'Page 13 sur %d' % PAGE_COUNT in utterance and re.search(re.escape(heading) + r'(\W|$)', utterance)
        for utterance in said))

    log('Escape in the page number cancels the typing, not the book')
    field = type_page_number(screen, orca, 3)
    screen.key(ESCAPE)
    screen.wait('the keys back on page 13, the book open', lambda: screen.has_state(page, pyatspi.STATE_FOCUSED)
                and page.name.startswith('Page 13 sur %d' % PAGE_COUNT))
    if field.queryValue().currentValue != 13:
        raise WalkFailure('after Escape the page number reads %s' % field.queryValue().currentValue)

    log('the page translated, its translation spoken when it comes')
    screen.control_key(0x61)  # Ctrl+A
    translate = screen.wait_named('Traduire')
    orca.mark()
    screen.act(translate, 'Press')
    translation = screen.wait('the translation shown', lambda: [
        node.name for node in screen.find_all(lambda node: node.getRoleName() == 'label'
                                              and node.name.startswith('Capítulo'))], 60)[0]
    # Said on its own as it arrives, not only within the panel read as it opened.
    orca.wait_to_say('the translation "%s"' % translation, lambda said: any(
        ' '.join(translation.split()) in ' '.join(utterance.split()) and PAGE_13[0] not in utterance
        for utterance in said))

    log('the passage kept in the notebook, and Orca says so')
    orca.mark()
    screen.press('Ajouter au carnet')
    orca.wait_to_say('the passage in the notebook', lambda said: any('Dans le carnet' in utterance
                                                                     for utterance in said))


def prepare(scratch, env):
    orca_check.write_settings(env, 'es')
    book = os.path.join(scratch, 'baker.pdf')
    write_book(book)
    return book, None


def check(screen, orca, env):
    orca_check.wait_for_the_library(screen, env['DISPLAY'])
    listen(screen, orca, env['DISPLAY'])


def main():
    orca_check.run(__doc__, 'lirabel-orca.', CHECK_SECONDS, prepare, check)


if __name__ == '__main__':
    main()
