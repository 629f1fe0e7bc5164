#pragma once

#include "LirabelUI/library/LocalBook.h"
#include "LirabelUI/library/LocalImportError.h"

#include <QByteArray>
#include <QFuture>
#include <QSizeF>
#include <QString>
#include <QtTest>

#include <optional>

// Fixtures and waiting helpers for the on-device library tests.
namespace TestLibraryFiles {

// A PDF written object by object: pages of the given sizes (points) and,
// when not null, an /Info Title and Author (UTF-16 text strings).
QByteArray rawPdf(
    const QList<QSizeF> &pages, const QString &title = QString(), const QString &author = QString());

// A one-page PDF drawn with QPdfWriter on a page of size (points).
QByteArray writerPdf(const QSizeF &size, const QString &title);

// Spins the event loop until the future is finished (30 s at most).
template <typename T> bool finish(const QFuture<T> &future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, 30000);
}

// The import error a finished future failed with; none when it succeeded
// or failed otherwise.
std::optional<LocalImportError> importError(QFuture<LocalBook> future);

// The description of any failure of a finished future; empty on success.
QString failure(QFuture<LocalBook> future);

} // namespace TestLibraryFiles
