#pragma once

#include "LirabelUI/core/widgets/PlainLabel.h"
#include "LirabelUI/core/widgets/ScaledFont.h"

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QString>
#include <QStyle>
#include <QVariant>

#include <functional>
#include <optional>
#include <type_traits>

class QBoxLayout;
class QGroupBox;
class QMessageBox;
class QProgressBar;
class QVBoxLayout;
class QWidget;

// Small building blocks shared by the settings screens, so every form draws
// its sections, notes and marks the same way.
namespace FormParts {

inline const QColor orange { 0xC0, 0x5A, 0x00 };
inline const QColor green { 0x2E, 0x8B, 0x3E };

// A themed icon, else the style's standard one.
QIcon icon(const QWidget *widget, const char *themeName, QStyle::StandardPixmap fallback);
// The font scaled by factor, with that weight.
using CoreWidgets::scaledFont;

// A label of plain text that wraps; never reads its text as markup.
using CoreWidgets::plainLabel;
// A small note in the secondary colour.
QLabel *noteLabel(const QString &text, QWidget *parent = nullptr);
// A small note whose text may carry `code` spans, drawn in a monospaced font.
QLabel *codeNoteLabel(const QString &text, QWidget *parent = nullptr);
// A row of a small icon, named iconName for a screen reader, and a wrapping plain text in colour.
QWidget *iconTextRow(const QIcon &icon, const QString &iconName, const QString &text, const QColor &color,
    QWidget *parent = nullptr);
// The mark of a capability or summary row: a green check or a grey minus.
QLabel *markLabel(bool ok, QWidget *parent = nullptr);

// A titled section with an optional footer under its frame; rows go into
// the returned layout.
struct Section {
    QWidget *widget;
    QVBoxLayout *rows;
};
Section section(const QString &header, const QString &footer, QWidget *parent);

// A warning row made by iconTextRow: shown with that text, or hidden.
void showWarning(QWidget *row, const std::optional<QString> &text);

// A column of sections inside a frameless vertical scroll area that fills
// owner; sections go into column.
struct ScrollingColumn {
    QWidget *content;
    QVBoxLayout *column;
};
ScrollingColumn scrollingColumn(QWidget *owner);

// An alert whose title stands in bold above its message, readable also
// where the window manager shows no title.
QMessageBox *alert(const QString &title, const QString &message, QWidget *parent);

// A combo box of the reading languages, each with its picker label.
QComboBox *languageCombo(const QString &accessibleName, QWidget *parent = nullptr);
// A small busy indicator shown while something is under way.
QProgressBar *spinner(const QString &accessibleName, QWidget *parent = nullptr);

// Keeps a combo box and a setting in step: the combo shows the setting's
// value (by item data) and writes every choice back at once.
template <typename Object, typename Getter, typename Setter, typename Signal>
void bindCombo(QComboBox *combo, Object *object, Getter get, Setter set, Signal changed)
{
    const auto show = [combo, object, get] {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(combo->findData(QVariant::fromValue(std::invoke(get, object))));
    };
    show();
    QObject::connect(object, changed, combo, show);
    QObject::connect(combo, &QComboBox::activated, object, [combo, object, set](int index) {
        std::invoke(set, object,
            combo->itemData(index)
                .template value<
                    std::decay_t<decltype(std::invoke(std::declval<Getter>(), std::declval<Object *>()))>>());
    });
}

// Keeps a line edit and a text setting in step the same way.
template <typename Object, typename Getter, typename Setter, typename Signal>
void bindLineEdit(QLineEdit *edit, Object *object, Getter get, Setter set, Signal changed)
{
    edit->setText(std::invoke(get, object));
    QObject::connect(object, changed, edit, [edit, object, get] {
        const QString value = std::invoke(get, object);
        if (edit->text() != value)
            edit->setText(value);
    });
    // Any change of the text, not only typing: assistive tools set it whole.
    QObject::connect(edit, &QLineEdit::textChanged, object, [object, get, set](const QString &text) {
        if (std::invoke(get, object) != text)
            std::invoke(set, object, text);
    });
}

} // namespace FormParts
