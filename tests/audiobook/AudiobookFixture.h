#pragma once

#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/library/CoverProvider.h"
#include "LirabelUI/library/LibraryBook.h"
#include "LirabelUI/library/widgets/AudiobookPlayback.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// The application's side of an audiobook screen, in a throw-away folder: the
// user defaults, the position store, the cover provider over an on-device
// covers folder, and a record of what the screen routes to the voice shortcuts.
class AudiobookFixture
{
public:
    AudiobookFixture();

    // An on-device book (negative identifier) with one author.
    static LibraryBook book(qint64 id = -7, const QString &title = QStringLiteral("Le Tour du monde"));

    // What the screen is given; makeNarrator stays the real one when empty.
    AudiobookPlayback::Services services(NarrationPlayer::NarratorFactory makeNarrator = {});

    // A folder of tone tracks made by ffmpeg, with a sidecar giving titles and
    // durations when withSidecar is set. Returns the folder, or fails the test.
    QString makeTracks(const QString &name, const QList<double> &seconds, bool withSidecar = true);

    // A folder holding one m4b with chapters of the given lengths, and its sidecar
    // of one track per chapter.
    QString makeChapteredM4b(const QString &name, const QList<double> &chapterSeconds);

    // A sidecar with these durations over files that are never played.
    QString makeSidecarOnly(const QString &name, const QList<std::optional<double>> &durations);

    // Saves a position of the book, as the player would have.
    void savePosition(qint64 bookID, const QString &locator);

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString coversFolder() const { return path(QStringLiteral("covers")); }

    QTemporaryDir m_dir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<ReadingLocationStore> locations;
    std::shared_ptr<CoverProvider> covers;
    // Every routing, in order: handlers installed, or nullopt for a clearing.
    QList<std::optional<VoiceIntentHandlers>> routed;
};
