#pragma once

#include <QObject>
#include <QPalette>

// Secondary text (the palette's placeholder role: captions, counts, dates)
// readable at WCAG AA, 4.5:1, on the window and on the views, with a light or
// a dark palette. The styles draw it at half the text's opacity, about 3.9:1.
class SecondaryTextContrast : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Mends the application's palette now and after each change; once per process.
    static void install();
    // palette with a placeholder colour that reads at least 4.5:1 in each group.
    static QPalette mended(QPalette palette);
    // The WCAG contrast ratio of ink (translucent or not) on an opaque ground, from 1 to 21.
    static double contrast(const QColor &ink, const QColor &ground);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void mendApplicationPalette();
};
