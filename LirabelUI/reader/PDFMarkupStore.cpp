#include "LirabelUI/reader/PDFMarkupStore.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/files/FileErrorText.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>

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
    QFile file(drawingURL(bookID, page));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool PDFMarkupStore::save(const QByteArray &bytes, qint64 bookID, int page)
{
    return JsonFile::writeAtomically(drawingURL(bookID, page), bytes);
}

bool PDFMarkupStore::hasMarkup(qint64 bookID, int page) const
{
    return QFileInfo::exists(drawingURL(bookID, page));
}

std::optional<PageDrawing> PDFMarkupStore::drawing(qint64 bookID, int page) const
{
    const QString path = drawingURL(bookID, page);
    const JsonFile::BytesResult file = JsonFile::readBytes(path);
    if (file.status == JsonFile::ReadStatus::Unreadable)
        JsonFile::reportUnreadable(path, drawingData(), file.failure);
    if (file.status != JsonFile::ReadStatus::Ok)
        return std::nullopt;
    std::optional<PageDrawing> drawing = PageDrawing::fromData(file.bytes);
    // May be the page's only copy of strokes drawn elsewhere: aside, and said where.
    if (!drawing)
        JsonFile::keepAside(path, drawingData());
    return drawing;
}

bool PDFMarkupStore::save(const PageDrawing &drawing, qint64 bookID, int page)
{
    const QString path = drawingURL(bookID, page);
    const JsonFile::BytesResult existing = JsonFile::readBytes(path);
    if (existing.status == JsonFile::ReadStatus::Unreadable) {
        JsonFile::reportUnsaved(path, drawingData(), existing.failure);
        return false;
    }
    if (existing.status == JsonFile::ReadStatus::Ok && !PageDrawing::fromData(existing.bytes)
        && JsonFile::keepAside(path, drawingData()).isEmpty())
        return false;
    if (drawing.isEmpty()) {
        errno = 0;
        if (QFile::remove(path) || !QFileInfo::exists(path))
            return true;
        JsonFile::reportUnsaved(
            path, drawingData(), FileErrorText::describe(errno, QFileDevice::RemoveError));
        return false;
    }
    return JsonFile::writeOrReport(path, drawing.dataRepresentation(), drawingData());
}

void PDFMarkupStore::clear(qint64 bookID, int page)
{
    QFile::remove(drawingURL(bookID, page));
}

void PDFMarkupStore::clear(qint64 bookID)
{
    for (int page : markedPages(bookID))
        clear(bookID, page);
}

QList<int> PDFMarkupStore::markedPages(qint64 bookID) const
{
    const QString prefix = QString::number(bookID) + QLatin1Char('-');
    const QString suffix = QStringLiteral(".drawing");
    QList<int> pages;
    for (const QString &name : QDir(m_root).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() < prefix.size() + suffix.size())
            continue;
        const QString middle = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
        static const QRegularExpression integer(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
        bool ok = false;
        const int page = middle.toInt(&ok, 10);
        if (ok && integer.match(middle).hasMatch())
            pages.append(page);
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}
