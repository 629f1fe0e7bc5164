#pragma once

#include "LirabelUI/reader/ReaderPreferences.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PDFController;
class PDFCoordinator;
class PdfView;
class QWidget;

// Builds the PdfView of the PDF reader: opens the file, applies the theme
// and layout, shows the saved page and attaches the view to the controller.
struct PDFViewRepresentable {
    QString url;
    std::optional<int> initialPage;
    PDFController *controller = nullptr;
    ReaderPreferences preferences;
    std::function<void()> onPageChange;
    std::function<void(const std::optional<QString> &)> onSelection;
    std::function<void()> onTap;

    // A coordinator with the controller and the three callbacks, bound to no view yet.
    std::unique_ptr<PDFCoordinator> makeCoordinator() const;

    // Makes the view (no document when the file is not a readable PDF), binds
    // the coordinator to it and attaches the controller.
    PdfView *makeView(PDFCoordinator &coordinator, QWidget *parent = nullptr) const;

    // Applies the current preferences again; nothing else is re-read.
    void updateView(PdfView *view) const;

    // The view's layout and background for a set of preferences.
    static void apply(const ReaderPreferences &preferences, PdfView *view);

    // The background around the pages for a theme.
    static QColor backgroundColor(ReaderPreferences::Theme theme);
};
