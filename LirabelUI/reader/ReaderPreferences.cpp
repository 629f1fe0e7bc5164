/*
 * Holds the reader's display choices as a plain value, with its JSON form, its font size steps and
 * the texts of its enumerations. Each enumeration has three matching parts: rawValue for storage,
 * label for display and a list of its values. toJson writes the raw texts, and fromJson finds them
 * again by searching those lists, so a new enumerator needs an entry in all three.
 */
#include "LirabelUI/reader/ReaderPreferences.h"

#include "LirabelLocalization/L10n.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// Tries each candidate until its rawValue equals the JSON text. The match is exact: "sepia" gives
// Theme::sepia, while "Sepia" or a number gives none. An enumerator absent from the list passed in
// would be written by toJson but refused here.
template <typename E>
std::optional<E> parsePreference(const QJsonValue &value, const QList<E> &all)
{
    if (!value.isString())
        return std::nullopt;
    for (E candidate : all) {
        if (ReaderPreferences::rawValue(candidate) == value.toString())
            return candidate;
    }
    return std::nullopt;
}

} // namespace

int ReaderPreferences::fontSizePercentage() const
{
    // Rounding comes before the conversion to int, which would cut off the fraction: a size of
    // 0.996 gives 100, not 99.
    const double percent = std::round(fontSize * 100);
    // Converting a double outside the range of int is undefined behaviour, so the value is held
    // within ±1e9, which fits 32 bits. NaN and infinity give 0.
    return std::isfinite(percent) ? int(std::clamp(percent, -1e9, 1e9)) : 0;
}

void ReaderPreferences::enlarge()
{
    // The last step is cut short: 2.45 becomes 2.5, not 2.55. Steps of 0.1 are inexact in binary,
    // so a sum may end a hair under 2.5; canEnlarge compares with 2.499 and treats that as the
    // maximum.
    fontSize = std::min(fontSize + fontSizeStep, fontSizeMaximum);
}

void ReaderPreferences::shrink()
{
    // The same at the lower end: 0.65 becomes 0.6, and canShrink allows for the rounding with
    // 0.601.
    fontSize = std::max(fontSize - fontSizeStep, fontSizeMinimum);
}

QByteArray ReaderPreferences::toJson() const
{
    // Enumerations are stored as texts rather than numbers, so reordering the enumerators does not
    // change what saved preferences mean.
    const QJsonObject object{
        {QStringLiteral("theme"), rawValue(theme)},
        {QStringLiteral("layout"), rawValue(layout)},
        {QStringLiteral("typeface"), rawValue(typeface)},
        {QStringLiteral("fontSize"), fontSize},
        {QStringLiteral("lineHeight"), lineHeight},
        {QStringLiteral("pageMargins"), pageMargins},
        {QStringLiteral("paragraphSpacing"), paragraphSpacing},
        {QStringLiteral("alignment"), rawValue(alignment)},
        {QStringLiteral("hyphens"), hyphens},
        {QStringLiteral("usesPublisherStyles"), usesPublisherStyles},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Checks every value before filling the result, so stored values are never mixed with defaults. A
// key added here as required makes JSON saved without it undecodable, and ReaderPreferencesStore
// then starts from the defaults.
std::optional<ReaderPreferences> ReaderPreferences::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    const auto theme = parsePreference(o.value(QStringLiteral("theme")), allThemes());
    const auto layout = parsePreference(o.value(QStringLiteral("layout")), allLayouts());
    const auto typeface = parsePreference(o.value(QStringLiteral("typeface")), allTypefaces());
    const auto alignment = parsePreference(o.value(QStringLiteral("alignment")), allAlignments());
    // An absent key gives an undefined value, which fails the isDouble and isBool tests below, so
    // absence needs no check of its own.
    const QJsonValue fontSize = o.value(QStringLiteral("fontSize"));
    const QJsonValue lineHeight = o.value(QStringLiteral("lineHeight"));
    const QJsonValue pageMargins = o.value(QStringLiteral("pageMargins"));
    const QJsonValue paragraphSpacing = o.value(QStringLiteral("paragraphSpacing"));
    const QJsonValue hyphens = o.value(QStringLiteral("hyphens"));
    const QJsonValue publisher = o.value(QStringLiteral("usesPublisherStyles"));
    if (!theme || !layout || !typeface || !alignment || !fontSize.isDouble() || !lineHeight.isDouble()
        || !pageMargins.isDouble() || !paragraphSpacing.isDouble() || !hyphens.isBool() || !publisher.isBool())
        return std::nullopt;
    ReaderPreferences p;
    p.theme = *theme;
    p.layout = *layout;
    p.typeface = *typeface;
    // The numbers are taken as stored, without applying the minimum and maximum constants: a size
    // of 3.0 stays 3.0 until enlarge brings it down to 2.5.
    p.fontSize = fontSize.toDouble();
    p.lineHeight = lineHeight.toDouble();
    p.pageMargins = pageMargins.toDouble();
    p.paragraphSpacing = paragraphSpacing.toDouble();
    p.alignment = *alignment;
    p.hyphens = hyphens.toBool();
    p.usesPublisherStyles = publisher.toBool();
    return p;
}

// Changing one of these texts makes preferences saved with the old one fail to decode as a whole,
// not just in this field.
QString ReaderPreferences::rawValue(Theme value)
{
    switch (value) {
    case Theme::light: return QStringLiteral("light");
    case Theme::sepia: return QStringLiteral("sepia");
    case Theme::dark: return QStringLiteral("dark");
    }
    // Reached only by a value outside the enumerators; the empty text matches no theme when read
    // back.
    return QString();
}

QString ReaderPreferences::rawValue(Layout value)
{
    // Everything but paginated counts as scrolled, so a third layout would need its own case here
    // and in label.
    return value == Layout::paginated ? QStringLiteral("paginated") : QStringLiteral("scrolled");
}

QString ReaderPreferences::rawValue(Typeface value)
{
    switch (value) {
    case Typeface::publisher: return QStringLiteral("publisher");
    case Typeface::iowanOldStyle: return QStringLiteral("iowanOldStyle");
    case Typeface::georgia: return QStringLiteral("georgia");
    case Typeface::palatino: return QStringLiteral("palatino");
    case Typeface::seravek: return QStringLiteral("seravek");
    case Typeface::helveticaNeue: return QStringLiteral("helveticaNeue");
    case Typeface::openDyslexic: return QStringLiteral("openDyslexic");
    }
    return QString();
}

QString ReaderPreferences::rawValue(Alignment value)
{
    switch (value) {
    case Alignment::publisher: return QStringLiteral("publisher");
    case Alignment::justify: return QStringLiteral("justify");
    case Alignment::start: return QStringLiteral("start");
    }
    return QString();
}

// Labels are never stored, so their wording can change without affecting saved preferences.
QString ReaderPreferences::label(Theme value)
{
    switch (value) {
    case Theme::light: return L10n::string(QStringLiteral("Clair"));
    case Theme::sepia: return L10n::string(QStringLiteral("Sépia"));
    case Theme::dark: return L10n::string(QStringLiteral("Nuit"));
    }
    return QString();
}

QString ReaderPreferences::label(Layout value)
{
    return value == Layout::paginated ? L10n::string(QStringLiteral("Pages")) : L10n::string(QStringLiteral("Défilement"));
}

// Only the publisher entry goes through L10n; the font names read the same in every language.
QString ReaderPreferences::label(Typeface value)
{
    switch (value) {
    case Typeface::publisher: return L10n::string(QStringLiteral("De l'éditeur"));
    case Typeface::iowanOldStyle: return QStringLiteral("Iowan Old Style");
    case Typeface::georgia: return QStringLiteral("Georgia");
    case Typeface::palatino: return QStringLiteral("Palatino");
    case Typeface::seravek: return QStringLiteral("Seravek");
    case Typeface::helveticaNeue: return QStringLiteral("Helvetica Neue");
    case Typeface::openDyslexic: return QStringLiteral("OpenDyslexic");
    }
    return QString();
}

QString ReaderPreferences::label(Alignment value)
{
    switch (value) {
    case Alignment::publisher: return L10n::string(QStringLiteral("De l'éditeur"));
    case Alignment::justify: return L10n::string(QStringLiteral("Justifié"));
    case Alignment::start: return L10n::string(QStringLiteral("À gauche"));
    }
    return QString();
}

QList<ReaderPreferences::Theme> ReaderPreferences::allThemes()
{
    return {Theme::light, Theme::sepia, Theme::dark};
}

QList<ReaderPreferences::Layout> ReaderPreferences::allLayouts()
{
    return {Layout::paginated, Layout::scrolled};
}

// Has to name every typeface, since fromJson accepts no others.
QList<ReaderPreferences::Typeface> ReaderPreferences::allTypefaces()
{
    return {Typeface::publisher, Typeface::iowanOldStyle, Typeface::georgia, Typeface::palatino,
            Typeface::seravek, Typeface::helveticaNeue, Typeface::openDyslexic};
}

QList<ReaderPreferences::Alignment> ReaderPreferences::allAlignments()
{
    return {Alignment::publisher, Alignment::justify, Alignment::start};
}
