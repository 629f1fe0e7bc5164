#pragma once

#include "LirabelPlatform/pdf/PageReading.h"

#include <QObject>
#include <QString>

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
class PdfViewReading : public QObject
{
    Q_OBJECT
public:
    explicit PdfViewReading(PdfView *view);

    // The one of a view, made on first use.
    static PdfViewReading *of(PdfView *view);

    // The page shown as it reads; empty while its text is not read yet.
    const PageReading &reading() const;
    // The page of that text; -1 without one.
    int page() const { return m_toldPage; }

    // What the page is called: its number, the page count and the book.
    QString name() const;

signals:
    // Told as assistive technology is: the page's new name; its text
    // replaced, with the caret's offset in the new text.
    void renamed();
    void textReplaced(const QString &removed, const QString &inserted, int caret);
    void announced(const QString &text);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void textChanged();
    void highlightsChanged();
    void caretMoved();
    void selectionChanged();
    PageReading readShownPage() const;
    // Says the page's first line, after its number when withNumber.
    void announcePage(bool withNumber);

    PdfView *m_view;
    SpokenAnnouncement *m_announcement;
    PageReading m_reading;
    // The text assistive technology was last told of, and its page.
    QString m_told;
    int m_toldPage = -1;
    // The page the name was last told for.
    int m_namedPage = -1;
    // The keys came to the page as it turned (its number typed): the screen
    // reader says the page as it follows them; its first line too, unless it
    // read the page before its text was there.
    bool m_keysCameWithTurn = false;
    mutable bool m_readBeforeText = false;
    // A turn is said once the keys had their chance to come with it.
    bool m_announcing = false;
};
