/*
 * Keeps page drawings as files in one root folder, with the file name as the only index.
 * PageDrawing values go through DrawingFile, which checks content, while the byte versions of data
 * and save use JsonFile directly. Nothing is cached: presence and page lists are looked up in the
 * folder on each call.
 */
#include "LirabelUI/reader/PDFMarkupStore.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/reader/DrawingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {
// What a drawing file holds, as the user is told about it.
QString drawingData()
{
    return L10n::string(QStringLiteral("Dessin de page"));
}
} // namespace

PDFMarkupStore::PDFMarkupStore(const QString &root, QObject *parent)
    : QObject(parent), m_root(root.isEmpty() ? StoragePaths::applicationSupportFolder(QStringLiteral("Markup")) : root)
{
    QDir().mkpath(m_root);
}

QString PDFMarkupStore::drawingURL(qint64 bookID, int page) const
{
    return QDir(m_root).filePath(QStringLiteral("%1-%2.drawing").arg(bookID).arg(page));
}

std::optional<QByteArray> PDFMarkupStore::data(qint64 bookID, int page) const
{
    JsonFile::BytesResult file = JsonFile::readOrReport(drawingURL(bookID, page), drawingData());
    if (file.status != JsonFile::ReadStatus::Ok)
        return std::nullopt;
    return std::move(file.bytes);
}

bool PDFMarkupStore::save(const QByteArray &bytes, qint64 bookID, int page)
{
    // Neither the old nor the new bytes are decoded here, unlike in the PageDrawing overload.
    return JsonFile::writeAtomically(drawingURL(bookID, page), bytes);
}

bool PDFMarkupStore::hasMarkup(qint64 bookID, int page) const
{
    return QFileInfo::exists(drawingURL(bookID, page));
}

std::optional<PageDrawing> PDFMarkupStore::drawing(qint64 bookID, int page) const
{
    return DrawingFile::read(drawingURL(bookID, page), drawingData());
}

bool PDFMarkupStore::save(const PageDrawing &drawing, qint64 bookID, int page)
{
    return DrawingFile::write(drawingURL(bookID, page), drawing, drawingData());
}

void PDFMarkupStore::clear(qint64 bookID, int page)
{
    QFile::remove(drawingURL(bookID, page));
}

void PDFMarkupStore::clear(qint64 bookID)
{
    // The list is complete before the first removal, so deleting files does not disturb the scan.
    for (int page : markedPages(bookID))
        clear(bookID, page);
}

QList<int> PDFMarkupStore::markedPages(qint64 bookID) const
{
    // The dash ends the book number: "1-" does not match "12-4.drawing", so book 1 never picks up
    // pages of book 12.
    const QString prefix = QString::number(bookID) + QLatin1Char('-');
    const QString suffix = QStringLiteral(".drawing");
    QList<int> pages;
    for (const QString &name : QDir(m_root).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() < prefix.size() + suffix.size())
            continue;
        // For book 7, "7-12.drawing" has 12 characters; without the prefix's 2 and the suffix's 8,
        // the middle is "12".
        const QString middle = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
        static const QRegularExpression integer(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
        bool ok = false;
        const int page = middle.toInt(&ok, 10);
        if (ok && integer.match(middle).hasMatch())
            pages.append(page);
    }
    // The folder lists by name, which puts page 10 before page 2.
    std::sort(pages.begin(), pages.end());
    return pages;
}
