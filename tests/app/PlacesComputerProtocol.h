#pragma once

#include <QString>

// What the random schedules of places (tst_JourneyPlacesUnderRandomSchedules)
// say to each computer they run (places_computer_child), one line each way.
// An answer that went wrong starts with "fail", then says why.
namespace PlacesComputerProtocol {

// "open LIBRARY": book 1 of the library opened from its card; "opened PAGE".
inline const QString open = QStringLiteral("open");
// "turn PAGE": the page number typed in the page bar; "turned PAGE READ_AT_MS FILE".
inline const QString turn = QStringLiteral("turn");
// "close": the reader closed with its "Fermer"; "closed".
inline const QString close = QStringLiteral("close");
// "network on|off"; "ok".
inline const QString network = QStringLiteral("network");
// "reconnect": "Réessayer" when the server was told out of reach; "ok".
inline const QString reconnect = QStringLiteral("reconnect");
// "library LIBRARY": the library in use, chosen as in the settings; "ok".
inline const QString library = QStringLiteral("library");
// "sync": online again, nothing owed to the library in use; "synced".
inline const QString sync = QStringLiteral("sync");
// "quit": the File menu's "Quitter"; "quitting", then the process ends.
inline const QString quit = QStringLiteral("quit");

// The two libraries of the fixture's server, whose book 1 is another book in each.
inline const QString firstLibrary = QStringLiteral("Principale");
inline const QString secondLibrary = QStringLiteral("Seconde");

// The title of book 1 of library, a PDF.
inline QString titleOf(const QString &library)
{
    return library == firstLibrary ? QStringLiteral("Le Petit Prince")
                                   : QStringLiteral("Seconde bibliothèque");
}

// How many pages book 1 of library has.
inline int pagesOf(const QString &library)
{
    return library == firstLibrary ? 3 : 4;
}

} // namespace PlacesComputerProtocol
