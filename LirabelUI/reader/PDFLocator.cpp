/*
 * Parses in two steps: the pattern refuses surrounding spaces, which toLongLong would accept, and
 * toLongLong refuses values beyond 64 bits.
 */
#include "LirabelUI/reader/PDFLocator.h"

#include <QRegularExpression>

std::optional<qint64> PDFLocator::page(const QString &locator)
{
    static const QRegularExpression integer(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!integer.match(locator).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = locator.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
