#pragma once

#include <QColor>
#include <QProxyStyle>

class QPalette;

// A check box's box drawn with an edge that shows on the window, 3:1 (the
// contrast a control's outline needs), on any palette. The style draws it a
// shade darker than the window and fills it with the views' colour: on a
// dark palette an unticked box was no box at all, its tick alone showing
// whether an option was on.
class CheckBoxEdge : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    // Wraps the application's style; once per process.
    static void install();
    // The edge's colour: the window's text over the window, as faint as it may be.
    static QColor edge(const QPalette &palette);

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override;
};
