#include "LirabelUI/reader/widgets/pdfview/PdfViewReading.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"
#include "LirabelPlatform/concurrency/WhenFinished.h"
#include "LirabelPlatform/pdf/PdfAnnotation.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelPlatform/pdf/ReadingText.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QEvent>
#include <QFocusEvent>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent>

namespace {

QList<PageReading::Highlight> shownHighlights(const PdfDocument &document, int page)
{
    QList<PageReading::Highlight> highlights;
    for (const PdfAnnotation &annotation : document.annotations(page)) {
        if (annotation.subtype == QLatin1String("Highlight") && annotation.shouldDisplay)
            highlights.append(PageReading::Highlight { { annotation.bounds }, annotation.color });
    }
    return highlights;
}

PageReading::Page pageToRead(const PdfDocument &document, int page)
{
    PageText text = document.pageText(page);
    QList<PageReading::Highlight> highlights
        = text.isEmpty() ? QList<PageReading::Highlight>() : shownHighlights(document, page);
    return PageReading::Page { page, std::move(text), std::move(highlights) };
}

} // namespace

PdfViewReading::PdfViewReading(PdfView *view)
    : QObject(view)
    , m_view(view)
    , m_announcement(new SpokenAnnouncement(view))
{
    // Whoever asks from now on reads the page as it is: nothing to tell yet.
    m_toldPage = view->currentPage();
    m_shownPage = m_toldPage;
    m_toldDocument = view->document();
    m_reading = readFrom(m_toldPage, false);
    m_told = m_reading.text().left(m_reading.pageRange(m_toldPage).second);
    m_namedPage = view->currentPage();
    connect(view, &PdfView::shownTextChanged, this, &PdfViewReading::textChanged);
    connect(view, &PdfView::shownAnnotationsChanged, this, &PdfViewReading::highlightsChanged);
    connect(view, &PdfView::caretChanged, this, &PdfViewReading::caretMoved);
    connect(view, &PdfView::selectionChanged, this, &PdfViewReading::selectionChanged);
    view->installEventFilter(this);
    readOnInTheBackground();
}

bool PdfViewReading::eventFilter(QObject *watched, QEvent *event)
{
    // Handed over, not given back with the window or by a closing menu.
    if (watched == m_view && event->type() == QEvent::FocusIn && m_view->currentPage() == m_namedPage
        && (m_announcing || m_toldPage != m_namedPage)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            m_keysCameWithTurn = true;
            m_readBeforeText = false;
        }
    }
    return QObject::eventFilter(watched, event);
}

const PageReading &PdfViewReading::reading() const
{
    if (m_keysCameWithTurn && m_toldPage != m_namedPage)
        m_readBeforeText = true;
    // A page turned to whose text is not read yet has none: its name says
    // it already, and a screen reader that followed the keys to it read the
    // page before's text under it.
    const int page = m_view->currentPage();
    if (page >= 0 && !m_reading.holdsPage(page)) {
        static const PageReading none;
        return none;
    }
    return m_reading;
}

PdfViewReading::~PdfViewReading()
{
    m_readingOn.cancel();
}

PdfViewReading *PdfViewReading::of(PdfView *view)
{
    if (auto *existing = view->findChild<PdfViewReading *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new PdfViewReading(view);
}

QString PdfViewReading::name() const
{
    QString book = m_view->accessibleName();
    if (book.isEmpty() && m_view->document())
        book = m_view->document()->title();
    const int page = m_view->currentPage();
    if (page < 0)
        return book.isEmpty() ? L10n::string(QStringLiteral("Document")) : book;
    const QString count = QString::number(m_view->document()->pageCount());
    if (book.isEmpty())
        return L10n::string(QStringLiteral("Page %1$@ sur %2$@"), QString::number(page + 1), count);
    return L10n::string(QStringLiteral("Page %1$@ sur %2$@, %3$@"), QString::number(page + 1), count, book);
}

PageReading PdfViewReading::readFrom(int page, bool withMore) const
{
    PdfDocument *document = m_view->document();
    if (!document || page < 0 || !document->hasPageText(page))
        return PageReading();
    QList<PageReading::Page> pages { pageToRead(*document, page) };
    int characters = int(pages.first().text.text.size());
    for (int next = page + 1; withMore && next < document->pageCount() && document->hasPageText(next)
         && characters < readOnCharacters;
         ++next) {
        pages.append(pageToRead(*document, next));
        characters += int(pages.last().text.text.size());
    }
    return PageReading(pages, ReadingText::wordsForAPageWithoutText(), m_view->sentenceCutter());
}

void PdfViewReading::readOnInTheBackground()
{
    m_readingOn.cancel();
    const std::shared_ptr<PdfDocument> document = m_view->sharedDocument();
    const int page = m_toldPage;
    // Read on only for a screen reader, and from a page told.
    if (!QAccessible::isActive() || !document || !m_reading.holdsPage(page) || page + 1 >= document->pageCount())
        return;
    const PageReading::SentenceCutter cutter = m_view->sentenceCutter();
    const QString wordsForNoText = ReadingText::wordsForAPageWithoutText();
    m_readingOn = QtConcurrent::run([document, page, cutter, wordsForNoText](QPromise<PageReading> &promise) {
        // Page after page, each text read (and kept by the document) apart,
        // so that drawing a page never waits long behind this.
        QList<PageReading::Page> pages { pageToRead(*document, page) };
        int characters = 0;
        for (int next = page + 1; next < document->pageCount() && characters < readOnCharacters; ++next) {
            if (promise.isCanceled())
                return;
            pages.append(pageToRead(*document, next));
            characters += int(pages.last().text.text.size());
        }
        promise.addResult(PageReading(pages, wordsForNoText, cutter));
    });
    const quint64 generation = ++m_generation;
    whenResultReady(m_readingOn, this, [this, generation](const PageReading &reading) {
        // Only while the text told is the same: the pages after it come into
        // what a screen reader reads, without a word.
        if (generation != m_generation)
            return;
        m_reading = reading;
        emit readOn();
    });
}

void PdfViewReading::textChanged()
{
    const int page = m_view->currentPage();
    PdfDocument *document = m_view->document();
    // Reading on into a page already in the text: the view follows, the
    // text stays as told and the caret tells where the reading is.
    const bool turned = m_shownPage >= 0 && page >= 0 && page != m_shownPage;
    if (m_view->shownPageFollowsReading() && page >= 0 && page != m_toldPage && m_reading.holdsPage(page)) {
        m_shownPage = page;
        return;
    }
    if (page != m_namedPage) {
        m_namedPage = page;
        m_keysCameWithTurn = false;
        QAccessibleEvent event(m_view, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
        emit renamed();
    }
    // A page whose text is still being read is told of once it is there,
    // old text out and new text in at once, the caret on it.
    if (document && page >= 0 && !document->hasPageText(page))
        return;
    m_shownPage = page;
    // Told already, and read on from: nothing to tell but the turn.
    if (page == m_toldPage && document == m_toldDocument && page >= 0 && m_reading.holdsPage(page)
        && m_reading.pageText(page).text == document->pageText(page).text) {
        if (turned && !m_view->shownPageFollowsMark() && !m_view->shownPageFollowsReading())
            sayTurn();
        return;
    }
    // The page alone at once, the pages after it as they are read.
    m_reading = readFrom(page, false);
    m_toldPage = page;
    m_toldDocument = document;
    const QString text = m_reading.text().left(m_reading.pageRange(page).second);
    // A page the reader turned is said aloud; one reached by listening is
    // not, or the announcement would talk over the voice reading it, nor one
    // reached by reading on.
    if (turned && !m_view->shownPageFollowsMark() && !m_view->shownPageFollowsReading())
        sayTurn();
    readOnInTheBackground();
    if (text == m_told)
        return;
    const QString old = std::exchange(m_told, text);
    const PdfTextPosition caret = m_view->caret();
    QAccessibleTextUpdateEvent update(m_view, 0, old, text);
    update.setCursorPosition(m_reading.offsetOf(caret).value_or(0));
    QAccessible::updateAccessibility(&update);
    emit textReplaced(old, text, update.cursorPosition());
}

void PdfViewReading::sayTurn()
{
    // A page the keys came to as it turned (its number typed) is said by the
    // screen reader as it follows the keys, with the line its text has by
    // then: said again here, it was heard twice. Unless the screen reader
    // followed too soon, and read what was not this page's text yet.
    if (m_keysCameWithTurn) {
        if (m_readBeforeText)
            announcePage(false);
        return;
    }
    m_announcing = true;
    QTimer::singleShot(0, this, [this, page = m_view->currentPage()] {
        m_announcing = false;
        if (m_view->currentPage() == page && !m_keysCameWithTurn)
            announcePage(true);
    });
}

void PdfViewReading::announcePage(bool withNumber)
{
    const int page = m_view->currentPage();
    QStringList said;
    if (withNumber)
        said << L10n::string(QStringLiteral("Page %1$@ sur %2$@"), QString::number(page + 1),
            QString::number(m_view->document() ? m_view->document()->pageCount() : 0));
    const int caret = m_reading.offsetOf(m_view->caret()).value_or(0);
    const auto [from, to] = m_reading.rangeAt(caret, PageReading::Unit::Line);
    const QString line = m_reading.text().mid(from, to - from).trimmed();
    if (!line.isEmpty())
        said << line;
    if (said.isEmpty())
        return;
    m_announcement->announce(said.join(QStringLiteral(". ")));
    emit announced(said.join(QStringLiteral(". ")));
}

void PdfViewReading::highlightsChanged()
{
    if (!m_reading.holdsPage(m_view->currentPage()))
        return;
    m_reading = readFrom(m_toldPage, true);
    ++m_generation;
    QAccessibleEvent changed(m_view, QAccessible::TextAttributeChanged);
    QAccessible::updateAccessibility(&changed);
    readOnInTheBackground();
}

void PdfViewReading::caretMoved()
{
    // On a page just turned to, the caret comes with its text; on a page
    // the reading went on to, with the caret.
    const PdfTextPosition position = m_view->caret();
    const bool readOnTo = m_view->shownPageFollowsReading() && position.page == m_view->currentPage();
    const std::optional<int> caret = m_reading.offsetOf(position);
    if (!caret || (position.page != m_toldPage && !readOnTo))
        return;
    QAccessibleTextCursorEvent moved(m_view, *caret);
    QAccessible::updateAccessibility(&moved);
}

void PdfViewReading::selectionChanged()
{
    int from = 0;
    int to = 0;
    QAccessibleInterface *self = QAccessible::queryAccessibleInterface(m_view);
    if (auto *text = self ? self->textInterface() : nullptr; text && text->selectionCount() > 0)
        text->selection(0, &from, &to);
    QAccessibleTextSelectionEvent selected(m_view, from, to);
    QAccessible::updateAccessibility(&selected);
}
