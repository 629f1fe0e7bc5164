#pragma once

#include <QObject>

class PdfView;
class QAction;
class QWidget;

// The zoom commands of a PdfView as actions, with their keys shown in their
// tooltips: zoom in (Ctrl++ or Ctrl+=), zoom out (Ctrl+−), back to the
// automatic fit (Ctrl+0) and fit to the width: the only place these keys
// are read. The view holds one set (PdfView::zoomActions()); added to a
// widget as well, their keys work wherever the focus is inside it.
class PdfZoomActions : public QObject
{
    Q_OBJECT
public:
    explicit PdfZoomActions(PdfView *view);

    QAction *zoomIn() const { return m_zoomIn; }
    QAction *zoomOut() const { return m_zoomOut; }
    QAction *automaticFit() const { return m_automatic; }
    QAction *fitWidth() const { return m_fitWidth; }

    // Makes the keys work while the focus is anywhere inside widget.
    void addTo(QWidget *widget) const;

private:
    void updateStates();

    PdfView *m_view;
    QAction *m_zoomIn;
    QAction *m_zoomOut;
    QAction *m_automatic;
    QAction *m_fitWidth;
};
