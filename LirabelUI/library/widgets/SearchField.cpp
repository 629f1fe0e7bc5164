#include "LirabelUI/library/widgets/SearchField.h"

SearchField::SearchField(QWidget *parent)
    : QLineEdit(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SearchField::sizeHint() const
{
    // Qt's own hint is room for seventeen "x" beside the field's icons and
    // frame: the same frame and icons around the placeholder instead.
    const QFontMetrics metrics = fontMetrics();
    const QSize qt = QLineEdit::sizeHint();
    const int placeholder
        = metrics.horizontalAdvance(placeholderText()) + metrics.horizontalAdvance(QLatin1Char(' '));
    return QSize(qt.width() - 17 * metrics.horizontalAdvance(QLatin1Char('x')) + placeholder, qt.height());
}

QSize SearchField::minimumSizeHint() const
{
    return QSize(sizeHint().width(), QLineEdit::minimumSizeHint().height());
}
