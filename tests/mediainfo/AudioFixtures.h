#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Audio files made by the tests with the ffmpeg command.
namespace AudioFixtures {

struct Chapter {
    double start = 0;
    double end = 0;
    QString title; // empty writes no title
};

struct Recipe {
    double seconds = 1;
    QList<QPair<QString, QString>> tags; // ffmpeg metadata keys: title, album_artist, composer ...
    QByteArray coverPng; // attached as the cover picture when not empty
    QList<Chapter> chapters;
    QString bitrate = QStringLiteral("32k");
};

// True when the ffmpeg command can be run.
bool available();

// Writes an audio file of a tone, its container taken from the extension
// (mp3, m4a, m4b, flac, wav). Returns an empty text, or ffmpeg's complaint.
QString make(const QString &path, const Recipe &recipe);

// An audiobook folder: one mp3 of the given length per chapter title, named
// 01.mp3, 02.mp3… and tagged with its title and the album. Returns an empty
// text, or what went wrong.
QString makeAudiobook(
    const QString &folder, const QString &album, const QStringList &chapterTitles, double seconds);

// A small PNG image of one colour.
QByteArray png(int size = 8);

} // namespace AudioFixtures
