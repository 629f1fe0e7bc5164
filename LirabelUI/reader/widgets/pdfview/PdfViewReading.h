#pragma once

#include "LirabelPlatform/pdf/PageReading.h"

#include <QFuture>
#include <QObject>
#include <QString>

class PdfDocument;
class PdfView;
class SpokenAnnouncement;

// The page a PdfView shows, as a screen reader reads it (its text, lines,
// sentences and highlights), kept current as pages turn and highlights come
// and go; each change is told to assistive technology once: a new name, the
// old page's text removed and the new one inserted with the caret on it, the
// caret and the selection as they move, the highlights as changed attributes.
// A page the reader turned is also said aloud, its number and its first line,
// since screen readers do not speak a document's new name; a page reached by
// following the sentence read aloud is not.
//
// The text goes on past the page told with the pages after it, read on a
// worker, so that a screen reader reading it all (Orca's say-all) reads on
// into the next pages, and a sentence cut by the page's end is read whole:
// Qt offers no relation to send a screen reader from one text to the next.
// Those pages come silently, as no one moved to them: told of, a screen
// reader would speak them. Reading on, or moving the caret on, into one of
// them turns the view to it without a word of its own, the text staying as
// told; a page the reader turns to is told anew.
class PdfViewReading : public QObject
{
    Q_OBJECT
public:
    explicit PdfViewReading(PdfView *view);
    ~PdfViewReading() override;

    // The one of a view, made on first use.
    static PdfViewReading *of(PdfView *view);

    // The pages as they read, from the page told; empty while the text of the page shown is not read yet.
    const PageReading &reading() const;
    // The page told, where the text begins; -1 without one.
    int page() const { return m_toldPage; }

    // What the page is called: its number, the page count and the book.
    QString name() const;

    // How many characters of the pages after the one told are read on.
    static constexpr int readOnCharacters = 100000;

signals:
    // Told as assistive technology is: the page's new name; its text
    // replaced, with the caret's offset in the new text.
    void renamed();
    void textReplaced(const QString &removed, const QString &inserted, int caret);
    void announced(const QString &text);
    // The pages after the one told came into the text.
    void readOn();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void textChanged();
    void highlightsChanged();
    void caretMoved();
    void selectionChanged();
    // The page told and, with more, the pages after it that are read already.
    PageReading readFrom(int page, bool withMore) const;
    void readOnInTheBackground();
    // A page turned: said once the keys had their chance to come with it.
    void sayTurn();
    // Says the page's first line, after its number when withNumber.
    void announcePage(bool withNumber);

    PdfView *m_view;
    SpokenAnnouncement *m_announcement;
    PageReading m_reading;
    // The text assistive technology was last told of (the page told's
    // own), and its page.
    QString m_told;
    int m_toldPage = -1;
    const PdfDocument *m_toldDocument = nullptr;
    // The page the name was last told for, and the page last shown.
    int m_namedPage = -1;
    int m_shownPage = -1;
    // The keys came to the page as it turned (its number typed): the screen
    // reader says the page as it follows them; its first line too, unless it
    // read the page before its text was there.
    bool m_keysCameWithTurn = false;
    mutable bool m_readBeforeText = false;
    bool m_announcing = false;
    QFuture<PageReading> m_readingOn;
    // Counts the texts told, so that pages read on for an earlier one are dropped.
    quint64 m_generation = 0;
};
