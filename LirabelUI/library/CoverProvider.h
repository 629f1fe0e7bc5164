#pragma once

#include "CalibreKit/CalibreClient.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

struct LibraryBook;

// The cover of a book as raw image bytes, from the fastest place that has it:
// memory (a bounded table), the on-device library's covers, the disk cache of
// server covers, then the server. Safe to call from any thread; every caller
// sees one memory table and at most one server fetch per book at a time.
// Failures are never remembered, so the next request tries again.
class CoverProvider
{
public:
    // A provider with an optional server client and library, the on-device
    // covers folder and the number of covers kept in memory. diskCache stands
    // in for "Lirabel/Covers" under Caches when given (tests).
    CoverProvider(std::optional<CalibreKit::CalibreClient> client, std::optional<QString> libraryID,
        std::optional<QString> localCovers, int memoryLimit = 300,
        std::optional<QString> diskCache = defaultDiskCache());
    ~CoverProvider();
    CoverProvider(const CoverProvider &) = delete;
    CoverProvider &operator=(const CoverProvider &) = delete;

    // The book's cover, looked up on a worker thread; empty bytes for none.
    QFuture<QByteArray> cover(const LibraryBook &book) const;

    // The number of covers held in memory.
    int memoryCount() const;

    // The cache folder of server covers, absent when there is none.
    std::optional<QString> diskCache() const;

    // "Lirabel/Covers" under Caches, created on the way.
    static std::optional<QString> defaultDiskCache();

private:
    struct State;
    std::shared_ptr<State> d;
};
