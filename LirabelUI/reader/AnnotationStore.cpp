/*
 * Keeps one book's annotations in memory in step with a file holding one entry per line. load has
 * to come first: it selects the file, separates the entries from the lines it could not decode,
 * and shows the entries sorted. Each edit then works on a copy of the list and hands it to commit,
 * which has persist rewrite the whole file and swaps the copy in only if that succeeds. The
 * undecoded lines and the unreadable flag, both set by load, decide what persist carries over and
 * whether it may write at all.
 */
#include "LirabelUI/reader/AnnotationStore.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// NaN compares false with everything, which would break the strict ordering std::stable_sort
// needs, so sorted leaves such an entry at its place by date.
bool hasUsableProgression(const BookAnnotation &a)
{
    return a.progression && !std::isnan(*a.progression);
}

// One line of the file; each is judged alone, so a damaged line (bad UTF-8
// included) costs that line only and is written back as it was.
// What an annotations file holds, as the user is told about it.
QString annotationData()
{
    return L10n::string(QStringLiteral("Surlignages et marque-pages"));
}

std::optional<BookAnnotation> decodeLine(const QByteArray &line)
{
    if (!line.isValidUtf8())
        return std::nullopt;
    return BookAnnotation::fromJson(line);
}

} // namespace

AnnotationStore::AnnotationStore(const QString &root, QObject *parent)
    : QObject(parent),
      m_root(root.isEmpty() ? StoragePaths::applicationSupportFolder(QStringLiteral("Annotations")) : root)
{
    QDir().mkpath(m_root);
}

QString AnnotationStore::fileFor(qint64 bookID) const
{
    return QDir(m_root).filePath(QStringLiteral("%1.jsonl").arg(bookID));
}

// Take A at 0.9 from day 1, B without progression from day 2 and C at 0.1 from day 3: A comes
// before B, B before C and C before A. Such a cycle must not be handed to a sort.
bool AnnotationStore::isOrderedBefore(const BookAnnotation &a, const BookAnnotation &b)
{
    if (a.progression && b.progression && *a.progression != *b.progression)
        return *a.progression < *b.progression;
    return a.createdAt < b.createdAt;
}

QList<BookAnnotation> AnnotationStore::sorted(QList<BookAnnotation> annotations)
{
    std::stable_sort(annotations.begin(), annotations.end(),
                     [](const BookAnnotation &a, const BookAnnotation &b) { return a.createdAt < b.createdAt; });
    QList<qsizetype> places;
    QList<BookAnnotation> withProgression;
    for (qsizetype i = 0; i < annotations.size(); ++i) {
        if (hasUsableProgression(annotations[i])) {
            places.append(i);
            withProgression.append(annotations[i]);
        }
    }
    // For A, B and C above, the date pass gives A, B, C with places 0 and 2; sorting by
    // progression gives C, A, so the result is C, B, A. Equal progressions keep their date order
    // because both sorts are stable.
    std::stable_sort(withProgression.begin(), withProgression.end(),
                     [](const BookAnnotation &a, const BookAnnotation &b) { return *a.progression < *b.progression; });
    for (qsizetype i = 0; i < places.size(); ++i)
        annotations[places[i]] = withProgression[i];
    return annotations;
}

void AnnotationStore::setAnnotations(const QList<BookAnnotation> &annotations)
{
    if (annotations == m_annotations)
        return;
    m_annotations = annotations;
    emit annotationsChanged();
}

void AnnotationStore::load(qint64 bookID)
{
    if (m_bookID != bookID) {
        m_bookID = bookID;
        // Emitted before the file is read: a slot called directly from here sees the new bookID
        // with the previous annotations.
        emit bookIDChanged();
    }
    // Left in place, the previous book's lines would be appended to this book's file by the next
    // save.
    m_unreadableLines.clear();
    const QString path = fileFor(bookID);
    const JsonFile::BytesResult file = JsonFile::readBytes(path);
    m_fileUnreadable = file.status == JsonFile::ReadStatus::Unreadable;
    if (m_fileUnreadable)
        JsonFile::reportUnreadable(path, annotationData(), file.failure);
    // A missing file also ends here, but with the flag unset, so the first save can create it.
    if (file.status != JsonFile::ReadStatus::Ok) {
        setAnnotations({});
        return;
    }
    QList<BookAnnotation> loaded;
    for (const QByteArray &line : file.bytes.split('\n')) {
        // The newline after the last entry leaves an empty piece when splitting: two entries give
        // three pieces. It must not count as a damaged line.
        if (line.isEmpty())
            continue;
        if (const auto annotation = decodeLine(line))
            loaded.append(*annotation);
        else
            m_unreadableLines.append(line);
    }
    if (!m_unreadableLines.isEmpty())
        JsonFile::reportKeptLines(path, annotationData(), m_unreadableLines.size());
    setAnnotations(sorted(loaded));
}

QList<BookAnnotation> AnnotationStore::highlights() const
{
    QList<BookAnnotation> result;
    for (const BookAnnotation &a : m_annotations) {
        if (a.kind == BookAnnotation::Kind::highlight)
            result.append(a);
    }
    return result;
}

QList<BookAnnotation> AnnotationStore::bookmarks() const
{
    QList<BookAnnotation> result;
    for (const BookAnnotation &a : m_annotations) {
        if (a.kind == BookAnnotation::Kind::bookmark)
            result.append(a);
    }
    return result;
}

std::optional<BookAnnotation> AnnotationStore::bookmark(const QString &locator) const
{
    for (const BookAnnotation &a : m_annotations) {
        if (a.kind == BookAnnotation::Kind::bookmark && a.locator == locator)
            return a;
    }
    return std::nullopt;
}

std::optional<BookAnnotation> AnnotationStore::add(const BookAnnotation &annotation)
{
    // White space alone counts as no text; a bookmark is accepted without any.
    if (annotation.kind == BookAnnotation::Kind::highlight && (!annotation.text || annotation.text->trimmed().isEmpty()))
        return std::nullopt;
    QList<BookAnnotation> next = m_annotations;
    next.append(annotation);
    if (!commit(sorted(next)))
        return std::nullopt;
    return annotation;
}

bool AnnotationStore::toggleBookmark(qint64 bookID, const QString &locator, const std::optional<QString> &chapter,
                                     std::optional<double> progression)
{
    if (const auto existing = bookmark(locator)) {
        remove(*existing);
        return false;
    }
    BookAnnotation a;
    a.id = QUuid::createUuid();
    // persist writes only entries carrying the loaded book's ID, so the caller has to pass that
    // one.
    a.bookID = bookID;
    a.kind = BookAnnotation::Kind::bookmark;
    a.tint = BookAnnotation::Tint::yellow;
    a.locator = locator;
    a.chapter = chapter;
    a.progression = progression;
    a.createdAt = QDateTime::currentDateTimeUtc();
    add(a);
    return true;
}

void AnnotationStore::remove(const BookAnnotation &annotation)
{
    QList<BookAnnotation> next = m_annotations;
    // Taking entries out cannot disturb the order, so no new sort is needed. An unknown id still
    // rewrites the file, whereas both update methods return before saving.
    next.removeIf([&](const BookAnnotation &a) { return a.id == annotation.id; });
    commit(next);
}

void AnnotationStore::removeAll()
{
    if (!m_bookID)
        return;
    QList<BookAnnotation> next = m_annotations;
    // Undecoded lines are not in this list, so persist still writes them back after everything
    // here is gone.
    next.removeIf([&](const BookAnnotation &a) { return a.bookID == *m_bookID; });
    commit(next);
}

void AnnotationStore::update(const BookAnnotation &annotation, const std::optional<QString> &note)
{
    QList<BookAnnotation> next = m_annotations;
    const auto it = std::find_if(next.begin(), next.end(), [&](const BookAnnotation &a) { return a.id == annotation.id; });
    if (it == next.end())
        return;
    const QString trimmed = note ? note->trimmed() : QString();
    it->note = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    commit(next);
}

void AnnotationStore::update(const BookAnnotation &annotation, BookAnnotation::Tint tint)
{
    QList<BookAnnotation> next = m_annotations;
    const auto it = std::find_if(next.begin(), next.end(), [&](const BookAnnotation &a) { return a.id == annotation.id; });
    if (it == next.end())
        return;
    it->tint = tint;
    commit(next);
}

bool AnnotationStore::commit(const QList<BookAnnotation> &next)
{
    // Shown only once it is in the file: the list keeps what the file holds.
    if (!persist(next)) {
        emit saveFailed();
        return false;
    }
    setAnnotations(next);
    return true;
}

bool AnnotationStore::persist(const QList<BookAnnotation> &annotations)
{
    // Before the first load there is no file to write to; the change counts as saved and lives in
    // memory only, until load replaces the list.
    if (!m_bookID)
        return true;
    const QString path = fileFor(*m_bookID);
    // The list is empty after a failed read, so writing it would wipe entries that may still be
    // recoverable. If the file has since disappeared, there is nothing left to protect and the
    // save goes ahead.
    if (m_fileUnreadable && QFileInfo::exists(path)) {
        JsonFile::reportUnsaved(path, annotationData(), JsonFile::unreadableFileStays());
        return false;
    }
    // The write below creates the file again; with the flag still set, the next save would find it
    // and refuse.
    m_fileUnreadable = false;
    QByteArray bytes;
    for (const BookAnnotation &a : annotations) {
        if (a.bookID == *m_bookID)
            bytes += a.toJsonLine() + '\n';
    }
    for (const QByteArray &line : std::as_const(m_unreadableLines))
        bytes += line + '\n';
    // With no entry left, the file holds a lone newline rather than zero bytes; load skips the
    // empty pieces and gets an empty list.
    if (bytes.isEmpty())
        bytes = "\n";
    return JsonFile::writeOrReport(path, bytes, annotationData());
}

QString AnnotationStore::markdownExport(const QString &bookTitle) const
{
    QStringList lines{QStringLiteral("# ") + bookTitle, QString()};
    for (const BookAnnotation &a : m_annotations) {
        if (a.kind == BookAnnotation::Kind::bookmark) {
            lines.append(L10n::string(QStringLiteral("— Marque-page : %1$@"),
                                      a.chapter ? *a.chapter : L10n::string(QStringLiteral("sans titre"))));
        } else {
            // A highlight "abc" with the note "n" gives the lines "> abc", "", "n" and "", the
            // last one separating it from the next entry. A bookmark gives its chapter line only.
            if (a.text)
                lines.append(QStringLiteral("> ") + *a.text);
            if (a.note) {
                lines.append(QString());
                lines.append(*a.note);
            }
        }
        lines.append(QString());
    }
    return lines.join(QLatin1Char('\n'));
}
