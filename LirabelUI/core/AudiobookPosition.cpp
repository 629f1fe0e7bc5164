/*
 * Converts between a place in an audiobook and its text locator, and works out how far through the
 * book a place lies. Parsing is strict about the text's form but lenient about its values: the
 * constructor turns numbers out of range into 0. The seconds are a public field and may change
 * after construction, so both locator writers check them again.
 */
#include "LirabelUI/core/AudiobookPosition.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

const QString kPrefix = QStringLiteral("audio:");

// toLatin1 may drop or replace characters outside Latin-1: the size check catches the first case,
// and from_chars stops at a replacement "?". Trailing characters and overflow are refused as well.
std::optional<qint64> parseInteger(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    if (text.isEmpty() || bytes.size() != text.size())
        return std::nullopt;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    // from_chars takes no leading "+", so one is skipped. In "+-5" it is kept, which makes the
    // parse fail instead of reading -5.
    if (*begin == '+' && bytes.size() > 1 && begin[1] != '-')
        ++begin;
    qint64 value = 0;
    const auto [pointer, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || pointer != end)
        return std::nullopt;
    return value;
}

std::optional<double> parseDouble(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    if (text.isEmpty() || bytes.size() != text.size())
        return std::nullopt;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    if (*begin == '+' && bytes.size() > 1 && begin[1] != '-' && begin[1] != '+')
        ++begin;
    double value = 0;
    const auto [pointer, error] = std::from_chars(begin, end, value);
    // A well-formed number beyond the range of double is accepted: from_chars leaves value
    // untouched, so "1e999" reads as 0.
    if (pointer != end || (error != std::errc() && error != std::errc::result_out_of_range))
        return std::nullopt;
    return value;
}

} // namespace

// The isfinite test also stops infinity, which the comparison with 0 alone would let through.
AudiobookPosition::AudiobookPosition(qint64 track, double seconds)
    : track(track < 0 ? 0 : track)
    , seconds(std::isfinite(seconds) && seconds > 0 ? seconds : 0)
{
}

std::optional<AudiobookPosition> AudiobookPosition::fromLocator(const QString &locator)
{
    if (!locator.startsWith(kPrefix))
        return std::nullopt;
    const QString rest = locator.mid(kPrefix.size());
    const qsizetype at = rest.indexOf(QLatin1Char('@'));
    // Both sides of the "@" must hold text: "audio:@5" and "audio:3@" are refused here.
    // "audio:-2@5" does parse, and the constructor makes its track 0.
    if (at <= 0 || at == rest.size() - 1)
        return std::nullopt;
    const std::optional<qint64> track = parseInteger(rest.left(at));
    const std::optional<double> seconds = parseDouble(rest.mid(at + 1));
    if (!track || !seconds)
        return std::nullopt;
    return AudiobookPosition(*track, *seconds);
}

QString AudiobookPosition::locator() const
{
    // The public field may have been set to NaN after construction; the
    // check and the clamp keep the cast defined.
    const double whole = std::isfinite(seconds) ? std::floor(seconds) : 0.0;
    // Half the maximum, because the maximum itself rounds up to 2^63 as a double, and casting that
    // back to qint64 would overflow.
    const double limit = double(std::numeric_limits<qint64>::max() / 2);
    const qint64 wholeSeconds = qint64(std::clamp(whole, 0.0, limit));
    return kPrefix + QString::number(track) + QLatin1Char('@') + QString::number(wholeSeconds);
}

QString AudiobookPosition::exactLocator() const
{
    const double limit = double(std::numeric_limits<qint64>::max() / 2);
    const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, limit) : 0.0;
    // Three decimals are always printed, so stripping zeros stops at the point at the latest: 7.25
    // goes from "7.250" to "7.25", and 10 from "10.000" through "10." to "10".
    QString text = QString::number(std::round(clamped * 1000.0) / 1000.0, 'f', 3);
    // Whole seconds read as the rounded locator does.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return kPrefix + QString::number(track) + QLatin1Char('@') + text;
}

// Adds the lengths of the earlier tracks to the time in this one: 100 s into track 1 of a book of
// 100 s and 300 s is 200 / 400 = 0.5. The loop runs on past the track for the total, so one
// missing duration anywhere gives no result.
std::optional<double> AudiobookPosition::progression(
    qint64 track, double seconds, const QList<std::optional<double>> &durations)
{
    if (track < 0 || track >= durations.size())
        return std::nullopt;
    double total = 0;
    double elapsed = seconds;
    for (qsizetype i = 0; i < durations.size(); ++i) {
        if (!durations[i])
            return std::nullopt;
        total += *durations[i];
        if (i < track)
            elapsed += *durations[i];
    }
    if (!(total > 0))
        return std::nullopt;
    const double ratio = elapsed / total;
    // Written as a negation so that NaN seconds give 0 as well as negative ones.
    if (!(ratio > 0))
        return 0.0;
    return std::min(ratio, 1.0);
}
