/*
 * Holds the choices offered for a digest in three constant tables, one row per value, and answers
 * every question about a choice by looking up its row. The same rows give the stored text, the
 * localized title and the order of the lists. The length of a format, in minutes and in tokens, is
 * worked out from its target word count alone.
 */
#include "LirabelUI/digests/DigestChoices.h"

#include "LirabelLocalization/L10n.h"

#include <array>

namespace {

template <typename E> struct Row {
    E value;
    const char *raw;
    const char *title;
};

const std::array scopeRows {
    Row<DigestScope> { DigestScope::wholeBook, "wholeBook", "Tout le livre" },
    Row<DigestScope> { DigestScope::fromCurrentPosition, "fromCurrentPosition", "À partir d'ici" },
};

// Names its first three fields as Row does, so the lookup templates below work on either kind of
// row.
struct FormatRow {
    DigestFormat value;
    const char *raw;
    const char *title;
    int targetWords;
};

// The order of the rows is the order allDigestFormats() returns. A new format needs its row here,
// or rowOf() would answer with the first one.
const std::array formatRows {
    FormatRow { DigestFormat::flash, "flash", "Flash — 3 min", 450 },
    FormatRow { DigestFormat::chapter, "chapter", "Résumé — 10 min", 1400 },
    FormatRow { DigestFormat::bookInTwenty, "bookInTwenty", "Le livre en 20 minutes", 3000 },
    FormatRow { DigestFormat::conversation, "conversation", "Conversation à deux voix", 2200 },
    FormatRow { DigestFormat::deepDive, "deepDive", "Approfondissement", 1800 },
};

const std::array angleRows {
    Row<DigestAngle> { DigestAngle::faithful, "faithful", "Résumé fidèle" },
    Row<DigestAngle> { DigestAngle::keyIdeas, "keyIdeas", "Idées clés et mise en pratique" },
    Row<DigestAngle> { DigestAngle::beginner, "beginner", "Expliqué à un débutant" },
    Row<DigestAngle> { DigestAngle::critical, "critical", "Lecture critique" },
};

// Returns a reference into the table, not a copy; the tables are constants that last as long as
// the program.
template <typename Rows, typename E> const auto &rowOf(const Rows &rows, E value)
{
    for (const auto &row : rows) {
        if (row.value == value)
            return row;
    }
    return rows.front(); // unreachable: every case has its row
}

// The match is exact, case included: "wholeBook" is found, "wholebook" gives nullopt, as does an
// empty text.
template <typename E, typename Rows> std::optional<E> fromRaw(const Rows &rows, const QString &raw)
{
    for (const auto &row : rows) {
        if (raw == QLatin1String(row.raw))
            return row.value;
    }
    return std::nullopt;
}

template <typename E, typename Rows> QList<E> valuesOf(const Rows &rows)
{
    QList<E> values;
    for (const auto &row : rows)
        values.append(row.value);
    return values;
}

// The French title is itself the key given to L10n. It is decoded as UTF-8 because titles hold
// accents and dashes; the raw names are plain ASCII, so Latin-1 does for them.
QString localized(const char *key)
{
    return L10n::string(QString::fromUtf8(key));
}

} // namespace

const QList<DigestScope> &allDigestScopes()
{
    // Built at the first call and kept, so the reference returned stays valid for later callers.
    static const QList<DigestScope> values = valuesOf<DigestScope>(scopeRows);
    return values;
}

const QList<DigestFormat> &allDigestFormats()
{
    static const QList<DigestFormat> values = valuesOf<DigestFormat>(formatRows);
    return values;
}

const QList<DigestAngle> &allDigestAngles()
{
    static const QList<DigestAngle> values = valuesOf<DigestAngle>(angleRows);
    return values;
}

// The inverse of digestScopeFromRaw(). Changing a raw name in the table would leave text written
// with the old one unrecognised.
QString rawValue(DigestScope scope)
{
    return QLatin1String(rowOf(scopeRows, scope).raw);
}
QString rawValue(DigestFormat format)
{
    return QLatin1String(rowOf(formatRows, format).raw);
}
QString rawValue(DigestAngle angle)
{
    return QLatin1String(rowOf(angleRows, angle).raw);
}

// Unknown text gives nullopt rather than a default, so the caller decides what to fall back on.
std::optional<DigestScope> digestScopeFromRaw(const QString &raw)
{
    return fromRaw<DigestScope>(scopeRows, raw);
}
std::optional<DigestFormat> digestFormatFromRaw(const QString &raw)
{
    return fromRaw<DigestFormat>(formatRows, raw);
}
std::optional<DigestAngle> digestAngleFromRaw(const QString &raw)
{
    return fromRaw<DigestAngle>(angleRows, raw);
}

QString title(DigestScope scope)
{
    // Looked up again at each call, with no copy of the localized text kept here.
    return localized(rowOf(scopeRows, scope).title);
}
QString title(DigestFormat format)
{
    return localized(rowOf(formatRows, format).title);
}
QString title(DigestAngle angle)
{
    return localized(rowOf(angleRows, angle).title);
}

int targetWords(DigestFormat format)
{
    return rowOf(formatRows, format).targetWords;
}

// Counts 165 words a minute and drops the remainder: 3000 words give 18, 1800 give 10.
int minutes(DigestFormat format)
{
    return targetWords(format) / 165;
}

// The floor of 2000 matters for short formats: 450 words come to 990 tokens and are raised to
// 2000, while 1400 words give 3080 and 3000 give 6600.
int maxOutputTokens(DigestFormat format)
{
    // 2.2 tokens per word, in whole numbers: words * 22 / 10.
    return std::max(2000, targetWords(format) * 22 / 10);
}

bool isConversation(DigestFormat format)
{
    return format == DigestFormat::conversation;
}
