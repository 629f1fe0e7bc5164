#pragma once

#include "LirabelUI/core/NarrationSegment.h"
#include "LirabelUI/core/ReadingLanguages.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class TranslationCache;

// The pure steps of translating one chunk of a book for the car: what the
// cache and the language recogniser already give, and the answers put in
// place. Both run on a worker thread (the cache is thread-safe).
namespace DrivingChunkTranslation {

// The engine name the car's translations are cached under.
QString engine();

// A text of the chunk still to translate; id is its index in the chunk.
struct Missing {
    int id = 0;
    QString text;
    bool operator==(const Missing &) const = default;
};

// The chunk with every known translation in place, and what is left.
struct Lookup {
    QList<NarrationSegment> segments;
    QList<Missing> missing;
};

// Clears each segment's voice (the player picks one for the target), takes
// cached translations, keeps segments already in the target's language
// (recognised with confidence >= 0.6) and lists the rest.
Lookup lookUp(const QList<NarrationSegment> &chunk, const QString &target, TranslationCache &cache,
    const ReadingLanguages::Recognizer &recognizer);

// Puts the answers in place and caches each one, then saves the cache; none
// when a missing text got no answer or an empty one (earlier answers stay
// cached in memory).
std::optional<QList<NarrationSegment>> applyAnswers(
    Lookup lookup, const QHash<int, QString> &answers, const QString &target, TranslationCache &cache);

} // namespace DrivingChunkTranslation
