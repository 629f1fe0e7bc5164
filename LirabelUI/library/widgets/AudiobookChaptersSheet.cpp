/*
 * Shows a book's chapters as a flat list and starts the one the user picks. The constructor makes
 * one row per narration segment, in segment order, so a row's index doubles as the track number
 * for the rest of the code. Each position change from the playback runs refresh(), which moves the
 * mark and rewrites the spoken texts without touching the rows themselves. A click or an
 * activation ends in choose(), which seeks and closes the dialog.
 */
#include "LirabelUI/library/widgets/AudiobookChaptersSheet.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/widgets/ActivatableRows.h"
#include "LirabelUI/library/widgets/AudiobookIcons.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"
#include "LirabelUI/library/widgets/AudiobookTime.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Columns from left to right. columnCount must stay last, since its value (4 here) is the number
// of columns given to the list.
enum Column { number, title, mark, length, columnCount };
}

// The segments are read once here, so chapters that change later do not reach an open sheet. The
// playback is kept as a plain pointer and must outlive the sheet.
AudiobookChaptersSheet::AudiobookChaptersSheet(AudiobookPlayback *playback, QWidget *parent)
    : QDialog(parent)
    , m_playback(playback)
    , m_list(new QTreeWidget(this))
{
    setWindowTitle(L10n::string(QStringLiteral("Chapitres")));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(420, 480);
    // A screen reader's Press on a chapter jumps there, as Enter does.
    ActivatableRows::install(m_list, title);
    m_list->setAccessibleName(L10n::string(QStringLiteral("Chapitres")));
    m_list->setColumnCount(columnCount);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setIconSize(QSize(16, 16));
    m_list->setStyleSheet(QStringLiteral("QTreeWidget::item { padding: 5px 2px; }"));
    m_list->setAllColumnsShowFocus(true);
    // The title column takes the spare width. A stretched last section would give it to the
    // lengths instead.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(number, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(title, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(mark, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(length, QHeaderView::ResizeToContents);
    // Fixed-width digits keep the numbers and lengths aligned from row to row.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(font().pointSizeF() * 0.9);
    const QList<NarrationSegment> &segments = playback->segments();
    for (int i = 0; i < segments.size(); ++i) {
        auto *row = new QTreeWidgetItem(m_list);
        row->setText(number, QString::number(i + 1));
        row->setTextAlignment(number, Qt::AlignRight | Qt::AlignVCenter);
        row->setFont(number, digits);
        row->setForeground(number, palette().brush(QPalette::PlaceholderText));
        row->setText(title, segments[i].text);
        // A chapter of unknown duration keeps an empty length cell, which refresh() tests before
        // adding the length to the spoken text.
        if (segments[i].duration) {
            row->setText(length, AudiobookTime::text(*segments[i].duration));
            row->setFont(length, digits);
            row->setForeground(length, palette().brush(QPalette::PlaceholderText));
        }
    }
    connect(m_list, &QTreeWidget::itemActivated, this,
        [this](QTreeWidgetItem *item) { choose(m_list->indexOfTopLevelItem(item)); });
    connect(m_list, &QTreeWidget::itemClicked, this,
        [this](QTreeWidgetItem *item) { choose(m_list->indexOfTopLevelItem(item)); });

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *done
        = buttons->addButton(L10n::string(QStringLiteral("Terminé")), QDialogButtonBox::AcceptRole);
    done->setIcon(AudiobookIcons::icon(QStringLiteral("checkmark")));
    done->setAccessibleName(done->text());
    // Closing with this button also accepts the dialog, so an accepted result does not tell
    // whether a chapter was chosen.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Sheets have no title bar of their own on every desktop: the title heads the list.
    auto *heading = new QLabel(windowTitle(), this);
    QFont headingFont = font();
    headingFont.setPointSizeF(font().pointSizeF() * 1.25);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    auto *column = new QVBoxLayout(this);
    column->addWidget(heading);
    column->addWidget(m_list);
    column->addWidget(buttons);

    connect(playback, &AudiobookPlayback::positionChanged, this, &AudiobookChaptersSheet::refresh);
    // The first marks are set by hand, as positionChanged may not come while the player rests.
    refresh();
    // There is no current row when the list is empty or the track lies beyond it.
    if (QTreeWidgetItem *current
        = m_list->topLevelItem(static_cast<int>(playback->currentPosition().track))) {
        // The keyboard starts on the current chapter; its mark stays visible (not selected).
        m_list->selectionModel()->setCurrentIndex(
            m_list->indexFromItem(current), QItemSelectionModel::NoUpdate);
        m_list->scrollToItem(current, QAbstractItemView::PositionAtCenter);
    }
    m_list->setFocus();
}

void AudiobookChaptersSheet::refresh()
{
    const qint64 track = m_playback->currentPosition().track;
    const QIcon icon = AudiobookIcons::icon(
        m_playback->isSpeaking() ? QStringLiteral("speaker-wave") : QStringLiteral("bookmark-fill"));
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_list->topLevelItem(i);
        // Every other row gets an empty icon, which clears the mark of the chapter left behind.
        row->setIcon(mark, i == track ? icon : QIcon());
        // Numbers are spoken from 1: row 1 of 12 is announced as chapter 2 of 12, then its title.
        const QString name
            = L10n::string(QStringLiteral("Chapitre %1$@ sur %2$@"), i + 1, m_list->topLevelItemCount())
            + QStringLiteral(", ") + row->text(title);
        // A screen reader goes through the row cell by cell: each says which
        // chapter it belongs to, the mark's cell whether it plays.
        row->setData(number, Qt::AccessibleTextRole, name);
        row->setData(title, Qt::AccessibleTextRole, name);
        row->setData(mark, Qt::AccessibleTextRole,
            i == track ? L10n::string(QStringLiteral("Chapitre en cours")) : name);
        row->setData(length, Qt::AccessibleTextRole,
            row->text(length).isEmpty() ? name : name + QStringLiteral(", ") + row->text(length));
    }
}

// Takes a row index, which is -1 for an item that is not a top-level row. Seeking to second 0
// plays the chapter from its start.
void AudiobookChaptersSheet::choose(int index)
{
    // A click may also activate the row: one choice per sheet.
    if (index < 0 || m_chosen)
        return;
    m_chosen = true;
    m_playback->seek(index, 0);
    accept();
}
