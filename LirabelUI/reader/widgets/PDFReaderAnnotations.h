#pragma once

#include "LirabelPlatform/pdf/PdfAnnotation.h"
#include "LirabelPlatform/pdf/PdfDocument.h"
#include "LirabelUI/reader/widgets/pdfview/PdfView.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <optional>

class PDFMarkupStore;

// The user's own annotations in the document of one PdfView: how many there
// are, whether they are shown, which one a click designates, and their
// removal. Changes stay in the open document; the controller saves it.
class PDFReaderAnnotations : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool isVisible READ isVisible WRITE setIsVisible NOTIFY isVisibleChanged)
public:
    explicit PDFReaderAnnotations(QObject *parent = nullptr);

    int count() const { return m_count; }

    bool isVisible() const { return m_isVisible; }
    // Stores the flag; callers then run refresh() (or setVisible()).
    void setIsVisible(bool visible);

    // The annotation whose deletion is being asked about.
    std::optional<PdfAnnotation> annotationToDelete() const { return m_annotationToDelete; }
    void setAnnotationToDelete(const std::optional<PdfAnnotation> &annotation);

    PdfView *view() const { return m_view; }
    void setView(PdfView *view) { m_view = view; }

    // Restores what was hidden, recounts, then applies isVisible again; only
    // the pages whose look changed are told to the view.
    void refresh();

    // Hides every user annotation while isVisible is false; tells the view of the pages that changed.
    void setVisible();

    // Gives every annotation hidden here its former display flag back, telling the view.
    void restoreHidden();

    // The former display flags of the annotations hidden here, as a save writes them.
    QList<PdfDocument::DisplayFlag> hiddenFlags() const;

    // The removable annotation a click at point (page points) designates, or none.
    std::optional<PdfAnnotation> annotationAt(int page, QPointF point) const;

    // Removes one annotation with its highlight group and its drawing file;
    // false when nothing was removed.
    bool deleteAnnotation(const PdfAnnotation &annotation, qint64 bookID, PDFMarkupStore *markup);

    // Removes every removable annotation and, with a store, the book's drawings.
    void deleteAll(qint64 bookID, PDFMarkupStore *markup);

    // The reader's own annotations: drawing stamps, signatures, markup and notes.
    static bool isUserAnnotation(const PdfAnnotation &annotation);
    // User annotations other than signatures.
    static bool isRemovable(const PdfAnnotation &annotation);
    // Removable annotations other than pop-ups.
    static bool isCounted(const PdfAnnotation &annotation);

    // The number of pages worked on (0 without a view or document).
    int pageCount() const;

signals:
    void countChanged();
    void isVisibleChanged();
    void annotationToDeleteChanged();

private:
    PdfDocument *document() const;
    bool hits(const PdfAnnotation &annotation, QPointF point) const;
    void notifyPage(int page) const;
    // Hides the user's annotations while they are not to be visible.
    void hideWhileInvisible();
    // Gives each annotation hidden here its own flag back, telling no page.
    void giveFlagsBack();
    // The annotations hidden here that were displayed: id → page.
    QHash<quint64, int> shownBeforeHiding() const;
    // Tells the view of the pages where an annotation was shown in one and hidden in the other.
    void notifyChanged(const QHash<quint64, int> &before, const QHash<quint64, int> &after) const;

    struct Hidden {
        int page = 0;
        bool shouldDisplay = true;
    };

    int m_count = 0;
    bool m_isVisible = true;
    std::optional<PdfAnnotation> m_annotationToDelete;
    QPointer<PdfView> m_view;
    QHash<quint64, Hidden> m_hidden;
};
