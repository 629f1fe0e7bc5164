#pragma once

#include <QString>

// What the sentence translator shows: nothing, a passage being translated,
// its translation (served from the cache or not), or why it failed.
struct SentenceTranslationPhase {
    enum class Kind { translating, done, failed, idle };

    Kind kind = Kind::idle;
    QString source; // every kind but idle
    QString translation; // done
    bool fromCache = false;
    QString message; // failed, already localized

    static SentenceTranslationPhase idle() { return {}; }
    static SentenceTranslationPhase translating(const QString &source)
    {
        return { Kind::translating, source, {}, false, {} };
    }
    static SentenceTranslationPhase done(const QString &source, const QString &translation, bool fromCache)
    {
        return { Kind::done, source, translation, fromCache, {} };
    }
    static SentenceTranslationPhase failed(const QString &source, const QString &message)
    {
        return { Kind::failed, source, {}, false, message };
    }

    bool operator==(const SentenceTranslationPhase &) const = default;
};
