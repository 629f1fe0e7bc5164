#include "LirabelUI/reader/widgets/pdfview/PdfViewReading.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/accessibility/SpokenAnnouncement.h"
#include "LirabelPlatform/pdf/PdfAnnotation.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QEvent>
#include <QFocusEvent>
#include <QTimer>

PdfViewReading::PdfViewReading(PdfView *view)
    : QObject(view)
    , m_view(view)
    , m_announcement(new SpokenAnnouncement(view))
{
    // Whoever asks from now on reads the page as it is: nothing to tell yet.
    m_reading = readShownPage();
    m_told = m_reading.text();
    m_toldPage = view->currentPage();
    m_namedPage = view->currentPage();
    connect(view, &PdfView::shownTextChanged, this, &PdfViewReading::textChanged);
    connect(view, &PdfView::shownAnnotationsChanged, this, &PdfViewReading::highlightsChanged);
    connect(view, &PdfView::caretChanged, this, &PdfViewReading::caretMoved);
    connect(view, &PdfView::selectionChanged, this, &PdfViewReading::selectionChanged);
    view->installEventFilter(this);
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
    return m_reading;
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

PageReading PdfViewReading::readShownPage() const
{
    PdfDocument *document = m_view->document();
    const int page = m_view->currentPage();
    if (!document || page < 0 || !document->hasPageText(page))
        return PageReading();
    const PageText text = document->pageText(page);
    QList<PageReading::Highlight> highlights;
    if (!text.isEmpty()) {
        for (const PdfAnnotation &annotation : document->annotations(page)) {
            if (annotation.subtype == QLatin1String("Highlight") && annotation.shouldDisplay)
                highlights.append(PageReading::Highlight { { annotation.bounds }, annotation.color });
        }
    }
    return PageReading(text, highlights);
}

void PdfViewReading::textChanged()
{
    const int page = m_view->currentPage();
    if (page != m_namedPage) {
        m_namedPage = page;
        m_keysCameWithTurn = false;
        QAccessibleEvent event(m_view, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
        emit renamed();
    }
    PdfDocument *document = m_view->document();
    // A page whose text is still being read is told of once it is there,
    // old text out and new text in at once, the caret on it.
    if (document && page >= 0 && !document->hasPageText(page))
        return;
    m_reading = readShownPage();
    const bool turned = m_toldPage >= 0 && page >= 0 && page != m_toldPage;
    m_toldPage = page;
    const QString text = m_reading.text();
    // A page the reader turned is said aloud; one reached by listening is
    // not, or the announcement would talk over the voice reading it.
    // A page the keys came to as it turned (its number typed) is said by the
    // screen reader as it follows the keys, with the line its text has by
    // then: said again here, it was heard twice.
    if (turned && !m_view->shownPageFollowsMark() && !m_keysCameWithTurn) {
        m_announcing = true;
        QTimer::singleShot(0, this, [this, page] {
            m_announcing = false;
            if (m_view->currentPage() == page && !m_keysCameWithTurn)
                announcePage(true);
        });
    } else if (turned && m_keysCameWithTurn && m_readBeforeText) {
        // The screen reader followed the keys too soon: what it read was not this page's text yet.
        announcePage(false);
    }
    if (text == m_told)
        return;
    const QString old = std::exchange(m_told, text);
    const PdfTextPosition caret = m_view->caret();
    QAccessibleTextUpdateEvent update(m_view, 0, old, text);
    update.setCursorPosition(caret.page == page ? std::min(caret.offset, int(text.size())) : 0);
    QAccessible::updateAccessibility(&update);
    emit textReplaced(old, text, update.cursorPosition());
}

void PdfViewReading::announcePage(bool withNumber)
{
    const int page = m_view->currentPage();
    QStringList said;
    if (withNumber)
        said << L10n::string(QStringLiteral("Page %1$@ sur %2$@"), QString::number(page + 1),
            QString::number(m_view->document() ? m_view->document()->pageCount() : 0));
    const PdfTextPosition caret = m_view->caret();
    const auto [from, to] = m_reading.rangeAt(caret.page == page ? caret.offset : 0, PageReading::Unit::Line);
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
    if (m_toldPage != m_view->currentPage())
        return;
    m_reading = readShownPage();
    QAccessibleEvent changed(m_view, QAccessible::TextAttributeChanged);
    QAccessible::updateAccessibility(&changed);
}

void PdfViewReading::caretMoved()
{
    // On a page just turned to, the caret comes with its text.
    const PdfTextPosition caret = m_view->caret();
    if (caret.page != m_toldPage)
        return;
    QAccessibleTextCursorEvent moved(m_view, caret.offset);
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
