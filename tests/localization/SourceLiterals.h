#pragma once

#include <QString>
#include <QStringList>

// The string literals of C++ sources, as the compiler joins and decodes them:
// adjacent literals make one, escapes are read ("\n", "\u00a0"), comments,
// character literals and #include lines are skipped. Good enough for this
// project's sources, not a full C++ lexer.
namespace SourceLiterals {

struct Literal {
    QString file; // relative to the folder scanned
    int line = 0; // where the first piece starts
    QString text;
};

QList<Literal> inText(const QString &source);

// Every literal of the .cpp and .h files under root/folder, for each folder.
QList<Literal> inFolders(const QString &root, const QStringList &folders);

} // namespace SourceLiterals
