/*
 * Builds the small widgets that the settings forms share, so that their fonts, margins, colours
 * and accessible names agree. Each function creates its widget under the parent it is given, and
 * Qt's parent ownership frees it later; the alert also deletes itself on close. Functions that
 * return a pair give the outer widget, to place or hide, and the layout to fill. Rows with an icon
 * name their text label "text", and code that changes the message later finds it by that name.
 */
#include "LirabelUI/settings/widgets/FormParts.h"

#include "LirabelUI/core/ReadingLanguages.h"
#include "LirabelUI/core/widgets/PlainMessageBox.h"
#include "LirabelUI/core/widgets/SheetScroll.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace FormParts {

// The desktop's icon theme is asked first; where it lacks the name, the widget's style supplies
// the standard icon.
QIcon icon(const QWidget *widget, const char *themeName, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName), widget->style()->standardIcon(fallback));
}

namespace {
// Works from the label's current font and palette, so it must run once per label: a second call
// would shrink the text again.
void makeSecondary(QLabel *label)
{
    label->setFont(scaledFont(label->font(), 0.9));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
}
} // namespace

QLabel *noteLabel(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    makeSecondary(label);
    return label;
}

QLabel *codeNoteLabel(const QString &text, QWidget *parent)
{
    // Our own catalogue text: escaped first, then only `…` becomes code.
    QString html = text.toHtmlEscaped();
    // Escaping comes first, so the tags added here are the only markup: `a<b` becomes
    // <code>a&lt;b</code>. Escaping afterwards would show the tags as text. A backtick without a
    // partner is left as it is.
    static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
    html.replace(code, QStringLiteral("<code>\\1</code>"));
    auto *label = new QLabel(html, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    makeSecondary(label);
    // Taken from the original text, so a screen reader gets neither tags nor escaped characters.
    label->setAccessibleName(QString(text).remove(QLatin1Char('`')));
    return label;
}

QWidget *iconTextRow(
    const QIcon &icon, const QString &iconName, const QString &text, const QColor &color, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *mark = new QLabel(row);
    mark->setPixmap(icon.pixmap(16, 16));
    mark->setAccessibleName(iconName);
    mark->setAlignment(Qt::AlignTop);
    layout->addWidget(mark, 0, Qt::AlignTop);
    QLabel *label = plainLabel(text, row);
    // showWarning and ConnectionView::showStatus look the label up by this name and use the result
    // without a null check.
    label->setObjectName(QStringLiteral("text"));
    label->setFont(scaledFont(label->font(), 0.9));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    layout->addWidget(label, 1);
    row->setAccessibleName(text);
    return row;
}

QLabel *markLabel(bool ok, QWidget *parent)
{
    auto *mark = new QLabel(parent);
    const QIcon image = ok ? icon(mark, "emblem-ok-symbolic", QStyle::SP_DialogApplyButton)
                           : icon(mark, "list-remove-symbolic", QStyle::SP_DialogNoButton);
    // Symbolic icons are drawn in one colour: green for ok, grey otherwise.
    QPixmap pixmap = image.pixmap(16, 16);
    QPainter painter(&pixmap);
    // SourceIn keeps the icon's transparency and replaces its colour, so the fill below paints the
    // shape and not the whole square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), ok ? green : mark->palette().color(QPalette::PlaceholderText));
    // Painting has to end before the pixmap is handed to the label, as an active painter still
    // holds it.
    painter.end();
    mark->setPixmap(pixmap);
    mark->setAccessibleName(
        ok ? L10n::string(QStringLiteral("Disponible")) : L10n::string(QStringLiteral("Indisponible")));
    // Four pixels wider than the icon, and the same for both marks, so the titles beside them line
    // up.
    mark->setFixedWidth(20);
    return mark;
}

// The caller adds its rows to the returned layout, inside the frame, and shows or hides the
// returned widget, which also holds the header and footer. An empty header or footer creates no
// label and leaves no gap.
Section section(const QString &header, const QString &footer, QWidget *parent)
{
    auto *outer = new QWidget(parent);
    auto *outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->setSpacing(4);
    if (!header.isEmpty()) {
        QLabel *title = plainLabel(header, outer);
        title->setFont(scaledFont(title->font(), 0.9, QFont::DemiBold));
        outerLayout->addWidget(title);
    }
    auto *frame = new QFrame(outer);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    frame->setPalette(palette);
    auto *rows = new QVBoxLayout(frame);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(8);
    outerLayout->addWidget(frame);
    if (!footer.isEmpty())
        outerLayout->addWidget(noteLabel(footer, outer));
    outer->setAccessibleName(header);
    return { outer, rows };
}

// The row must come from iconTextRow or contain one, since the label is found by its name. Without
// a text the row is hidden and keeps its former message, which is replaced before the row is next
// used.
void showWarning(QWidget *row, const std::optional<QString> &text)
{
    row->setVisible(text.has_value());
    if (!text)
        return;
    row->findChild<QLabel *>(QStringLiteral("text"))->setText(*text);
    row->setAccessibleName(*text);
}

ScrollingColumn scrollingColumn(QWidget *owner)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = SheetScroll::make(owner);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setMaximumWidth(720);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(18);
    // QScrollArea needs the content's layout to be in place before setWidget, which also takes
    // ownership of the content.
    scroll->setWidget(content);
    return { content, column };
}

QMessageBox *alert(const QString &title, const QString &message, QWidget *parent)
{
    // The box starts without buttons; callers add their own, then call open.
    auto *box = new QMessageBox(QMessageBox::Information, title, title, QMessageBox::NoButton, parent);
    // Titles and messages are shown literally, so markup in an inserted value such as a version
    // has no effect.
    box->setTextFormat(Qt::PlainText);
    CoreWidgets::setPlainInformativeText(box, message);
    box->setWindowModality(Qt::WindowModal);
    // The box is gone soon after finished, so a caller that keeps the pointer needs a QPointer or
    // must reset it in its handler.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // This is the name Qt gives the label inside its own message box. If it is not found, the
    // alert still works, without the bold heading and the minimum width.
    if (auto *heading = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        heading->setFont(scaledFont(heading->font(), 1.0, QFont::Bold));
        heading->setMinimumWidth(320);
    }
    return box;
}

QComboBox *languageCombo(const QString &accessibleName, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    for (const QString &code : ReadingLanguages::supported())
        combo->addItem(ReadingLanguages::pickerLabel(code), code);
    combo->setAccessibleName(accessibleName);
    return combo;
}

QProgressBar *spinner(const QString &accessibleName, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    // An equal minimum and maximum of 0 makes QProgressBar show a busy indicator instead of a
    // percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 10);
    bar->setAccessibleName(accessibleName);
    return bar;
}

} // namespace FormParts
