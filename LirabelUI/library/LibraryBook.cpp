/*
 * Builds the one book value that screens read from three kinds of record, and works out which of
 * its formats can be opened, fetched or need converting. The converting constructors copy what
 * their record holds and leave the other fields at their defaults. The format lists build on one
 * another: readableFormats filters formats, formatsToFetch reorders that result, and
 * needsConversion tests whether it is empty.
 */
#include "LirabelUI/library/LibraryBook.h"

#include "CalibreKit/CalibreBook.h"
#include "LirabelUI/library/DownloadedBook.h"
#include "LirabelUI/library/LocalBook.h"

#include <algorithm>

namespace {

// Presence is hashed before the value, so an absent value and a present zero or blank one do not
// feed the hash the same input.
template <typename T>
size_t hashOptional(size_t seed, const std::optional<T> &value)
{
    seed = qHash(value.has_value(), seed);
    return value ? qHash(*value, seed) : seed;
}

// Entries are fed in iteration order, which is key order for a QMap, so equal maps give equal
// hashes however they were filled.
template <typename Map>
size_t hashMap(size_t seed, const Map &map)
{
    seed = qHash(map.size(), seed);
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return seed;
}

// Flattens two levels of absence: the field may be missing, or present with no date inside; both
// give nothing.
std::optional<QDateTime> dateOf(const std::optional<CalibreKit::CalibreDate> &date)
{
    if (date && date->date)
        return *date->date;
    return std::nullopt;
}

} // namespace

LibraryBook::LibraryBook(const CalibreKit::CalibreBook &calibre)
    : id(calibre.id),
      origin(Origin::calibre),
      title(calibre.title),
      authors(calibre.authors),
      series(calibre.series),
      seriesIndex(calibre.seriesIndex),
      tags(calibre.tags),
      comments(calibre.comments),
      publisher(calibre.publisher),
      languages(calibre.languages),
      identifiers(calibre.identifiers),
      formats(calibre.formats),
      publishedOn(dateOf(calibre.pubdate)),
      addedOn(dateOf(calibre.timestamp))
{
    // The client already reads the server's rating as stars out of five.
    starsOutOfFive = calibre.starsOutOfFive();
    // Formats without a known size get no entry, so formatSizes can have fewer keys than formats.
    for (auto it = calibre.formatMetadata.cbegin(); it != calibre.formatMetadata.cend(); ++it) {
        if (it.value().size)
            formatSizes.insert(it.key(), *it.value().size);
    }
}

LibraryBook::LibraryBook(const DownloadedBook &downloaded)
    : id(downloaded.id)
    , origin(Origin::calibre)
    , title(downloaded.title)
    , authors(downloaded.authors)
    , formats { downloaded.format }
    , formatSizes { { downloaded.format, downloaded.byteCount } }
    , addedOn(downloaded.downloadedOn)
    , source(downloaded.source)
{
}

// The size key is upper-cased like the format, so the size is found under the listed name: "pdf"
// gives the format "PDF" and a size under "PDF".
LibraryBook::LibraryBook(const LocalBook &local)
    : id(local.id),
      origin(Origin::local),
      title(local.title),
      authors(local.authors),
      formats{local.format.toUpper()},
      formatSizes{{local.format.toUpper(), local.byteCount}},
      addedOn(local.addedOn)
{
}

QString LibraryBook::authorLine() const
{
    return authors.join(QStringLiteral(", "));
}

bool LibraryBook::isReadableFormat(const QString &format)
{
    return CalibreKit::CalibreBook::readableFormatSet().contains(format.toUpper());
}

QStringList LibraryBook::readableFormats() const
{
    QStringList readable;
    for (const QString &format : formats) {
        if (isReadableFormat(format))
            readable.append(format);
    }
    return readable;
}

bool LibraryBook::readerShowsFormat(const QString &format)
{
    return format.toUpper() == QLatin1String("PDF");
}

QStringList LibraryBook::formatsToFetch() const
{
    QStringList ordered = readableFormats();
    // The partition must be stable to keep the book's order within both groups: if EPUB, PDF and
    // MOBI are all readable, they become PDF, EPUB, MOBI.
    std::stable_partition(ordered.begin(), ordered.end(), &LibraryBook::readerShowsFormat);
    return ordered;
}

bool LibraryBook::isAudiobook() const
{
    for (const QString &format : formats) {
        if (format.toUpper() == QLatin1String("AUDIOBOOK"))
            return true;
    }
    return false;
}

bool LibraryBook::needsConversion() const
{
    // Without the empty test, a book with no formats would count as needing conversion, since its
    // readable list is empty too.
    if (isAudiobook() || formats.isEmpty())
        return false;
    return readableFormats().isEmpty();
}

size_t qHash(const LibraryBook &book, size_t seed) noexcept
{
    // Each step seeds the next, so their order shapes the result. A field added to the struct
    // joins the defaulted equality by itself but has to be added here by hand.
    seed = qHashMulti(seed, book.id, static_cast<int>(book.origin), book.title, book.authors);
    seed = hashOptional(seed, book.series);
    seed = hashOptional(seed, book.seriesIndex);
    seed = qHash(book.tags, seed);
    seed = hashOptional(seed, book.starsOutOfFive);
    seed = hashOptional(seed, book.comments);
    seed = hashOptional(seed, book.publisher);
    seed = qHash(book.languages, seed);
    seed = hashMap(seed, book.identifiers);
    seed = qHash(book.formats, seed);
    seed = hashMap(seed, book.formatSizes);
    seed = hashOptional(seed, book.publishedOn);
    seed = hashOptional(seed, book.addedOn);
    return hashOptional(seed, book.source);
}
