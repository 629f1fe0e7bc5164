#pragma once

#include <QList>
#include <QString>

#include <optional>

// One text waiting for its translation; id is the caller's index for it.
struct PendingTranslation {
    int id = 0;
    QString text;

    bool operator==(const PendingTranslation &) const = default;
};

// What a batch translation driver needs of the object whose texts it
// translates (the reader's translated listening). Every call happens on the
// GUI thread; requestID stamps each batch so stale answers can be refused.
class PendingTranslationSource
{
public:
    virtual ~PendingTranslationSource() = default;

    // The generation of the current preparation.
    virtual int translationRequestID() const = 0;
    // The texts waiting for a translation, in order.
    virtual QList<PendingTranslation> pendingTranslations() const = 0;
    // The language the texts are to be translated into.
    virtual QString translationTarget() const = 0;
    // The language the texts are written in, when the caller knows it; the
    // engine recognises it otherwise (a guess that fails on short texts once
    // several pairs lead into the target).
    virtual std::optional<QString> translationSource() const { return std::nullopt; }
    // One answer of the batch made for requestID.
    virtual void storeTranslation(const QString &translation, int id, int requestID) = 0;
    // The batch made for requestID has delivered all its answers.
    virtual void finishBatch(int requestID) = 0;
    // The batch made for requestID failed with a message for the user.
    virtual void failBatch(const QString &message, int requestID) = 0;
};
