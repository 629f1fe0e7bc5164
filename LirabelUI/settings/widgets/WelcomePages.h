#pragma once

#include <QIcon>
#include <QString>

class AppSettings;
class QAbstractButton;
class QWidget;

// The welcome's pages that only explain or bind a few settings, and the
// rows they share.
namespace WelcomePages {

// An icon over a title and a detail.
QWidget *featureRow(const QIcon &icon, const QString &title, const QString &detail, QWidget *parent);
// A source card's row with its selection mark; the mark is named "mark".
QWidget *choiceRow(
    const QIcon &icon, const QString &title, const QString &detail, bool selected, QWidget *parent);
// Shows a choice row's mark as selected or not.
void setChoiceSelected(QWidget *row, bool selected);
// A summary line with a check or a minus.
QWidget *summaryRow(bool ok, const QString &title, const QString &detail, QWidget *parent);
// A headline in a larger, semibold font.
QWidget *headline(const QString &text, double scale, QWidget *parent);

QWidget *welcomePage(AppSettings *settings, QWidget *parent);
QWidget *modelPage(AppSettings *settings, QWidget *parent);
QWidget *voicesPage(QWidget *parent);

} // namespace WelcomePages
