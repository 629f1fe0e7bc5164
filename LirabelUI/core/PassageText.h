#pragma once

#include <QString>

// A passage as the user reads it, whatever the page or an engine did to its
// white space.
namespace PassageText {

// The text trimmed, each run of white space that holds a line break or more
// than one character made one space (a single space of its own, such as a
// French no-break space, is kept), and no space left before a "." or ","
// that ends a word: a PDF selection keeps the page's line breaks, and a
// translation engine doubles spaces and can put the final full stop on a
// line of its own.
QString normalized(const QString &text);

} // namespace PassageText
