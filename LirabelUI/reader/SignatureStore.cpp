#include "LirabelUI/reader/SignatureStore.h"

#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

SignatureStore::SignatureStore(const QString &root, QObject *parent) : QObject(parent)
{
    const QString folder = root.isEmpty() ? StoragePaths::applicationSupportFolder(QStringLiteral("Signature")) : root;
    QDir().mkpath(folder);
    m_file = QDir(folder).filePath(QStringLiteral("signature.drawing"));
    m_hasSignature = QFileInfo::exists(m_file);
}

std::optional<PageDrawing> SignatureStore::drawing() const
{
    const auto bytes = data();
    return bytes ? PageDrawing::fromData(*bytes) : std::nullopt;
}

bool SignatureStore::save(const PageDrawing &drawing)
{
    if (drawing.isEmpty()) {
        clear();
        return false;
    }
    return save(drawing.dataRepresentation());
}

bool SignatureStore::save(const QByteArray &bytes)
{
    // A failed write leaves whatever was there before, so the flag follows the
    // file rather than the attempt.
    const bool written = JsonFile::writeAtomically(m_file, bytes);
    setHasSignature(written || QFileInfo::exists(m_file));
    return written;
}

void SignatureStore::clear()
{
    QFile::remove(m_file);
    setHasSignature(QFileInfo::exists(m_file));
}

std::optional<QByteArray> SignatureStore::data() const
{
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void SignatureStore::setHasSignature(bool value)
{
    if (value == m_hasSignature)
        return;
    m_hasSignature = value;
    emit hasSignatureChanged();
}
