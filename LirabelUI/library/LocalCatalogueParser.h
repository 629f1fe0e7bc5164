#pragma once

#include "LirabelUI/library/LocalBook.h"

#include <QByteArrayView>
#include <QList>

#include <optional>

// Reads the on-device "catalog.json" straight from its bytes, without
// building a JSON document first: a library of thousands of books then opens
// in a few milliseconds. It takes only the shape the store writes (an array
// of objects with the eight keys, each once, plain strings and numbers) and
// gives up on anything else, which the general JSON path then decides.
class LocalCatalogueParser
{
public:
    // The records in file order, or nothing when the bytes are not in the
    // written shape (whether they decode at all is then not known).
    static std::optional<QList<LocalBook>> parse(QByteArrayView json);
};
