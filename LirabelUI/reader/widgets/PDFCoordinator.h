#pragma once

#include "LirabelUI/reader/widgets/pdfview/PdfView.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

class PDFController;

// Lives as long as the hosted PdfView and turns its events into controller
// updates and the reader view's three callbacks.
class PDFCoordinator : public QObject
{
    Q_OBJECT
public:
    PDFCoordinator(PDFController *controller, std::function<void()> onPageChange,
                   std::function<void(const std::optional<QString> &)> onSelection, std::function<void()> onTap,
                   QObject *parent = nullptr);

    PdfView *view() const { return m_view; }

    // Binds to the first view made for it and listens to it; later calls change nothing.
    void bind(PdfView *view);

    // A click at a viewport point: asks about deleting the user's annotation
    // under it, or else reports a tap.
    void handleClick(QPoint viewPoint);

public slots:
    void pageDidChange();
    void selectionDidChange();

private:
    PDFController *m_controller;
    std::function<void()> m_onPageChange;
    std::function<void(const std::optional<QString> &)> m_onSelection;
    std::function<void()> m_onTap;
    QPointer<PdfView> m_view;
};
