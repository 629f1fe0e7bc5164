#pragma once

#include <QString>
#include <QStringList>

// Cuts a book's text into pieces that each fit one request of budget tokens.
// A text that fits is returned whole and unchanged. Otherwise paragraphs (cut
// at every line feed) are gathered while they fit, joined by one line feed;
// a paragraph too long alone is cut into sentences joined by one space; a
// sentence too long alone forms a chunk of its own. Lengths are token
// estimates, kept as running sums, so the work is linear in the text.
QStringList chunkBookText(const QString &text, int budget);
