/*
 * Builds the three blocks that sit under the sheet's actions, each as a fresh widget filled once
 * from a LibraryBook and handed back to the caller. The public functions share one pattern:
 * section() makes a titled box with an empty column, then labels or rows are added to it. Nothing
 * is kept between calls and no signal is connected, so a changed book shows only after the caller
 * builds the block again. Fixed wording passes through L10n, while the book's own values are shown
 * untranslated.
 */
#include "LirabelUI/library/widgets/BookSheetSections.h"

#include "CalibreKit/CalibreBook.h"
#include "LirabelLocalization/L10n.h"
#include "LirabelUI/library/widgets/AudiobookIcons.h"
#include "LirabelUI/library/widgets/BookSheetText.h"
#include "LirabelUI/library/widgets/LibraryWidgetKit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QVBoxLayout>

using namespace LibraryWidgetKit;

namespace {

// The key is translated here, so callers pass the French source string and not a text that is
// already localized.
QLabel *headline(const QString &key, QWidget *parent)
{
    return emphasized(plainLabel(L10n::string(key), parent), 1.1);
}

// Hands back two things: the box as the result, and its column through the layout reference, whose
// previous value is overwritten. The box owns that column, so callers add to it but never delete
// it. The heading is already its first item.
QWidget *section(QWidget *parent, QVBoxLayout *&layout, const QString &title)
{
    auto *box = new QWidget(parent);
    layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(headline(title, box));
    return box;
}

// Gives the mark for a format and, through colour, how to paint it. An invalid QColor is a signal
// to files() to use the secondary style, so the last two marks must leave it invalid.
QString iconText(const QString &format, QColor &colour)
{
    if (format == u"AUDIOBOOK") {
        colour = QColor(0x34, 0xC7, 0x59);
        return QStringLiteral("\U0001F3A7");
    }
    // This narrower test comes before the readable set: a format that is in both gets the tick,
    // and the circle is left for those in the set that the reader doesn't show.
    if (LibraryBook::readerShowsFormat(format)) {
        colour = QColor(0x34, 0xC7, 0x59);
        return QStringLiteral("✔");
    }
    colour = QColor();
    return CalibreKit::CalibreBook::readableFormatSet().contains(format) ? QStringLiteral("○")
                                                                         : QStringLiteral("⟳");
}

// What each mark means, told to a screen reader: only the formats whose
// pages the reader shows are "Lisible dans Lirabel".
QString iconMeaning(const QString &format)
{
    // These tests follow the same order as those in iconText(). A change to one needs the same
    // change in the other, or the spoken meaning would no longer match the visible mark.
    if (format == u"AUDIOBOOK")
        return L10n::string(QStringLiteral("Livre audio"));
    if (LibraryBook::readerShowsFormat(format))
        return L10n::string(QStringLiteral("Lisible dans Lirabel"));
    if (CalibreKit::CalibreBook::readableFormatSet().contains(format))
        return L10n::string(QStringLiteral("Pas encore affiché dans Lirabel"));
    return L10n::string(QStringLiteral("Converti en EPUB par le serveur, pas encore affiché dans Lirabel"));
}

} // namespace

namespace BookSheetSections {

QWidget *files(const LibraryBook &book, QWidget *parent)
{
    QVBoxLayout *layout = nullptr;
    QWidget *box = section(parent, layout, QStringLiteral("Fichiers"));
    // An empty list still gives a titled section with one line of explanation, and the loop below
    // then adds nothing.
    if (book.formats.isEmpty())
        layout->addWidget(
            secondary(plainLabel(L10n::string(QStringLiteral("Aucun fichier dans la bibliothèque")), box)));
    const QLocale locale = L10n::locale();
    for (const QString &format : book.formats) {
        auto *row = new QHBoxLayout;
        QColor colour;
        QLabel *icon = plainLabel(iconText(format, colour), box);
        // The glyph alone says nothing to a screen reader: its meaning is the name.
        icon->setAccessibleName(iconMeaning(format));
        // Read before setPixmap() further down, which clears a label's text; moved after it, the
        // description of an audiobook row would be empty.
        icon->setAccessibleDescription(icon->text());
        if (colour.isValid()) {
            // The palette is copied from the label, so only the text colour differs from what it
            // inherited.
            QPalette palette = icon->palette();
            palette.setColor(QPalette::WindowText, colour);
            icon->setPalette(palette);
        } else {
            secondary(icon, 1.0);
        }
        const bool audio = format == u"AUDIOBOOK";
        // The headphones glyph is missing from the usual desktop fonts.
        if (audio) {
            // The pixmap is as tall as a line of the label's font, so the audiobook row keeps the
            // height of the rows with a text mark.
            const int side = icon->fontMetrics().height();
            icon->setPixmap(AudiobookIcons::icon(QStringLiteral("headphones")).pixmap(side, side));
        }
        QLabel *name = plainLabel(audio ? L10n::string(QStringLiteral("Livre audio")) : format, box);
        row->addWidget(icon);
        row->addWidget(name);
        row->addStretch(1);
        // A format without a recorded size gets no size label at all, rather than a zero. SI units
        // count in thousands with one decimal: 1,500,000 bytes reads as 1.5 megabytes in the
        // locale's notation.
        if (book.formatSizes.contains(format)) {
            row->addWidget(secondary(plainLabel(locale.formattedDataSize(book.formatSizes.value(format), 1,
                                                    QLocale::DataSizeSIFormat),
                                         box),
                1.0));
        }
        layout->addLayout(row);
    }
    return box;
}

QWidget *description(const LibraryBook &book, QWidget *parent)
{
    QVBoxLayout *layout = nullptr;
    QWidget *box = section(parent, layout, QStringLiteral("Description"));
    // value_or() keeps a book without comments from dereferencing an empty optional; the section
    // would then hold an empty label.
    QLabel *text = plainLabel(BookSheetText::plainText(book.comments.value_or(QString())), box);
    text->setObjectName(QStringLiteral("descriptionText"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(text);
    return box;
}

QWidget *details(const LibraryBook &book, QWidget *parent)
{
    QVBoxLayout *layout = nullptr;
    QWidget *box = section(parent, layout, QStringLiteral("Détails"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    const QLocale locale = L10n::locale();
    int row = 0;
    // Adds one key and value pair on the next grid row. Because row advances only here, an absent
    // value leaves no gap. The key is translated and the value is not. Everything is captured by
    // reference, so the lambda must not outlive this call.
    const auto add = [&](const QString &key, const QString &value) {
        grid->addWidget(secondary(plainLabel(L10n::string(key), box)), row, 0, Qt::AlignLeft | Qt::AlignTop);
        QLabel *shown = plainLabel(value, box);
        shown->setWordWrap(true);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(shown, row, 1, Qt::AlignLeft | Qt::AlignTop);
        ++row;
    };
    if (book.publisher)
        add(QStringLiteral("Éditeur"), *book.publisher);
    // Converted to local time before the date is taken, since the day can differ: 31 January 23:30
    // UTC is already 1 February at UTC+1, and the month shown is then February.
    if (book.publishedOn)
        add(QStringLiteral("Publication"),
            locale.toString(book.publishedOn->toLocalTime().date(), QStringLiteral("MMMM yyyy")));
    if (book.addedOn)
        add(QStringLiteral("Ajouté"),
            locale.toString(book.addedOn->toLocalTime().date(), QStringLiteral("d MMM yyyy")));
    if (!book.languages.isEmpty())
        add(QStringLiteral("Langue"), book.languages.join(QStringLiteral(", ")));
    if (book.identifiers.contains(QStringLiteral("isbn")))
        add(QStringLiteral("ISBN"), book.identifiers.value(QStringLiteral("isbn")));
    // A device book's identifier is the library's own bookkeeping (-1, -2…)
    // and means nothing to the reader; Calibre's is the one its library shows.
    if (!book.isLocal())
        add(QStringLiteral("Identifiant Calibre"), QString::number(book.id));
    // The value column takes all the spare width, so long values wrap as late as possible and the
    // keys stay narrow.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    return box;
}

} // namespace BookSheetSections
