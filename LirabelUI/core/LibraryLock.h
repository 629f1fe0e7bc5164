#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One process at a time writes the user's library (Application Support's
// "Lirabel" folder: the catalogue, the places, the statistics): a second
// one would drop the first one's imports, clear its half-copied files and
// write over its seconds read. Held while the object lives; a lock left by
// a process that died is taken over.
class LibraryLock
{
public:
    // The lock of folder, or none when another living process holds it (on
    // this computer, or on another one sharing the folder). A folder where
    // no lock can be made (read-only) gives a lock that holds nothing: what
    // writes there then fails, and says so, on its own.
    static std::unique_ptr<LibraryLock> take(const QString &folder);

    QString folder() const { return m_folder; }
    bool holds() const { return m_file.isLocked(); }

private:
    explicit LibraryLock(const QString &folder);

    QString m_folder;
    QLockFile m_file;
};
