#pragma once

#include "LirabelUI/reader/PageDrawing.h"

#include <QObject>
#include <QString>

#include <optional>

// The user's one signature, kept as a drawing in "signature.drawing".
class SignatureStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasSignature READ hasSignature NOTIFY hasSignatureChanged)
public:
    // Uses root as is, or "Lirabel/Signature" under Application Support when
    // empty; hasSignature tells whether the file exists.
    explicit SignatureStore(const QString &root = QString(), QObject *parent = nullptr);

    // Whether the signature file exists, as far as this store knows.
    bool hasSignature() const { return m_hasSignature; }

    // The path of the signature file.
    QString file() const { return m_file; }

    // The signature, none when the file is missing, unreadable or not a
    // drawing of ours (then kept aside, the user told where).
    std::optional<PageDrawing> drawing();

    // Writes the signature; one without strokes clears it. Returns whether the
    // file now holds it; the user is told why when it could not be written.
    bool save(const PageDrawing &drawing);

    // Writes bytes as the signature, atomically; returns whether they reached
    // the disk (the user is told why when they did not).
    bool save(const QByteArray &bytes);

    // Removes the file; hasSignature follows whether it is really gone.
    void clear();

    // The file's bytes, none when missing or unreadable (the user is told:
    // something that is not a regular file is never opened).
    std::optional<QByteArray> data() const;

signals:
    void hasSignatureChanged();

private:
    void setHasSignature(bool value);

    QString m_file;
    bool m_hasSignature = false;
};
