#pragma once

#include <QWidget>

// The placeholder for missing content: an icon, a title and a line saying
// what to do.
class EmptyStateView : public QWidget
{
    Q_OBJECT
public:
    EmptyStateView(
        const QIcon &icon, const QString &title, const QString &description, QWidget *parent = nullptr);
};
