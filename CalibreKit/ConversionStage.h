#pragma once

#include <QString>

// calibre-server reports a running conversion in English, in the words of
// its pipeline ("Converting input to HTML..."): the user reads a French
// stage instead.
namespace CalibreKit::ConversionStage {

// The French stage for the server's progress text; empty for an empty text,
// a general "in progress" text for one calibre does not usually send.
QString describe(const QString &serverMessage);

} // namespace CalibreKit::ConversionStage
