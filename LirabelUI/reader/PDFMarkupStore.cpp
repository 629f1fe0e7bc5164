#include "LirabelUI/reader/PDFMarkupStore.h"

#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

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
    const auto bytes = data(bookID, page);
    return bytes ? PageDrawing::fromData(*bytes) : std::nullopt;
}

bool PDFMarkupStore::save(const PageDrawing &drawing, qint64 bookID, int page)
{
    if (drawing.isEmpty()) {
        clear(bookID, page);
        return !hasMarkup(bookID, page);
    }
    return save(drawing.dataRepresentation(), bookID, page);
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
