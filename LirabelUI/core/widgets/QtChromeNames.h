#pragma once

#include <QObject>

// Qt's own chrome (the scroll bars of every view, the size grips of windows,
// the handles between panes) named in French for screen readers, which met
// them unnamed.
class QtChromeNames : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Names each piece of chrome as it is first shown; once per process.
    static void install();
    // The name a screen reader says for widget, or an empty text when it is no chrome of Qt's.
    static QString nameFor(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
