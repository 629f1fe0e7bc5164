#pragma once

#include <QWidget>

class QHBoxLayout;
class QToolButton;

// The bar at the top of a sheet: "Fermer" on the leading side, the title in
// the middle, and the sheet's own action on the trailing side.
class SheetHeader : public QWidget
{
    Q_OBJECT
public:
    SheetHeader(const QString &title, QWidget *parent);

    // Puts the sheet's action at the trailing end.
    void setTrailingWidget(QWidget *widget);

    // A menu button with an icon and its text, for the trailing side.
    static QToolButton *menuButton(const QString &objectName, const QIcon &icon, QWidget *parent);

signals:
    // "Fermer" was pressed.
    void closeRequested();

private:
    QHBoxLayout *m_layout;
};
