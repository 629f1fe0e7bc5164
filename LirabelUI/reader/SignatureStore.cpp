#include "LirabelUI/reader/SignatureStore.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/JsonFile.h"
#include "LirabelUI/core/StoragePaths.h"
#include "LirabelUI/reader/DrawingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// What the signature file holds, as the user is told about it.
QString signatureData()
{
    return L10n::string(QStringLiteral("Signature"));
}
} // namespace

SignatureStore::SignatureStore(const QString &root, QObject *parent) : QObject(parent)
{
    const QString folder = root.isEmpty() ? StoragePaths::applicationSupportFolder(QStringLiteral("Signature")) : root;
    QDir().mkpath(folder);
    m_file = QDir(folder).filePath(QStringLiteral("signature.drawing"));
    m_hasSignature = QFileInfo::exists(m_file);
}

std::optional<PageDrawing> SignatureStore::drawing()
{
    std::optional<PageDrawing> signature = DrawingFile::read(m_file, signatureData());
    // A damaged file read here is set aside: there is no signature any more.
    setHasSignature(QFileInfo::exists(m_file));
    return signature;
}

bool SignatureStore::save(const PageDrawing &drawing)
{
    // A failed write leaves whatever was there before, so the flag follows the
    // file rather than the attempt.
    const bool written = DrawingFile::write(m_file, drawing, signatureData());
    setHasSignature(QFileInfo::exists(m_file));
    return written && !drawing.isEmpty();
}

bool SignatureStore::save(const QByteArray &bytes)
{
    // A failed write leaves whatever was there before, so the flag follows the
    // file rather than the attempt.
    const bool written = JsonFile::writeOrReport(m_file, bytes, signatureData());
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
    JsonFile::BytesResult file = JsonFile::readOrReport(m_file, signatureData());
    if (file.status != JsonFile::ReadStatus::Ok)
        return std::nullopt;
    return std::move(file.bytes);
}

void SignatureStore::setHasSignature(bool value)
{
    if (value == m_hasSignature)
        return;
    m_hasSignature = value;
    emit hasSignatureChanged();
}
