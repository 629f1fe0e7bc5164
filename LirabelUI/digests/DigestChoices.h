#pragma once

#include <QList>
#include <QString>

#include <optional>

// The three choices of a digest plan. Raw values are the stored JSON texts;
// titles are French keys looked up in the catalogue; lists are in picker order.

enum class DigestScope { wholeBook, fromCurrentPosition };
enum class DigestFormat { flash, chapter, bookInTwenty, conversation, deepDive };
enum class DigestAngle { faithful, keyIdeas, beginner, critical };

const QList<DigestScope> &allDigestScopes();
const QList<DigestFormat> &allDigestFormats();
const QList<DigestAngle> &allDigestAngles();

QString rawValue(DigestScope scope);
QString rawValue(DigestFormat format);
QString rawValue(DigestAngle angle);

// The case named by a stored text; none for any other text.
std::optional<DigestScope> digestScopeFromRaw(const QString &raw);
std::optional<DigestFormat> digestFormatFromRaw(const QString &raw);
std::optional<DigestAngle> digestAngleFromRaw(const QString &raw);

// The localized title shown in pickers and lists.
QString title(DigestScope scope);
QString title(DigestFormat format);
QString title(DigestAngle angle);

// Words asked of the model for a format.
int targetWords(DigestFormat format);
// The spoken length announced to the model: targetWords / 165, rounded down.
int minutes(DigestFormat format);
// The output limit of the script request: the larger of 2000 and 2.2 per word.
int maxOutputTokens(DigestFormat format);
// True for the two-voice dialogue.
bool isConversation(DigestFormat format);
