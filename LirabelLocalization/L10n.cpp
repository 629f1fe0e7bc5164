/*
 * Turns a French source text into the text to show: it picks a localization, finds the key in a
 * catalogue parsed on first use, chooses a plural variant when there is a count, and applies
 * French spacing. Only then does format() put the arguments in, so their own spacing is left
 * alone. A key that is not found serves as its own text. The catalogue does not change once loaded
 * and the cache of plural rules has a mutex, which lets threads share both.
 */
#include "LirabelLocalization/L10n.h"

#include "LirabelLocalization/FrenchTypography.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <algorithm>
#include <cmath>
#include <memory>

// The catalogue lives in a static library: its resource must be registered
// by hand before the first lookup.
static void initLocalizationResource()
{
    Q_INIT_RESOURCE(localization);
}

namespace L10n {
namespace {

// The catalogue as loaded from the embedded resource: per localization, a
// key maps to either one text or variants by plural category.
struct Catalogue {
    QStringList localizations;
    QHash<QString, QJsonObject> tables;
};

const Catalogue &catalogue()
{
    // Function-local statics are initialised once, even under contention.
    static const Catalogue loaded = [] {
        Catalogue result;
        initLocalizationResource();
        QFile file(QStringLiteral(":/lirabel/l10n/catalogue.json"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("unable to find bundle named Lirabel_LirabelLocalization");
        // JSON that does not parse gives an empty object, hence no localizations and no tables:
        // lookups then return their keys.
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        for (const auto &value : root.value(QStringLiteral("localizations")).toArray())
            result.localizations.append(value.toString());
        const QJsonObject tables = root.value(QStringLiteral("tables")).toObject();
        for (auto it = tables.begin(); it != tables.end(); ++it)
            result.tables.insert(it.key(), it.value().toObject());
        return result;
    }();
    return loaded;
}

QString languageCode(const QString &tag)
{
    // Both "pt-BR" and "pt_BR" give "pt".
    QString code = tag.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    return code;
}

QString firstPreferredLocalization()
{
    return preferredLocalization(catalogue().localizations, QLocale::system().uiLanguages());
}

// A missing table or key gives a value that is neither string nor object, which textOf() answers
// with the key.
QJsonValue lookUp(const QString &localization, const QString &key)
{
    const auto &tables = catalogue().tables;
    const auto table = tables.constFind(localization);
    if (table == tables.constEnd())
        return {};
    return table->value(key);
}

// A null count means that none was given: an entry with variants is then read at "other". With a
// count, a category the catalogue lacks falls back to "other", then to the key.
QString textOf(const QJsonValue &entry, const QString &key, const QString &language, const qint64 *count)
{
    if (entry.isString())
        return entry.toString();
    if (entry.isObject()) {
        const QJsonObject variants = entry.toObject();
        QString category = count ? pluralCategory(*count, language) : QStringLiteral("other");
        // A "zero" variant wins over the language's own rule: French counts 0 as "one", yet a
        // catalogue entry can word it apart.
        if (count && *count == 0 && variants.contains(QStringLiteral("zero")))
            category = QStringLiteral("zero");
        const QJsonValue chosen = variants.value(category);
        if (chosen.isString())
            return chosen.toString();
        const QJsonValue other = variants.value(QStringLiteral("other"));
        if (other.isString())
            return other.toString();
    }
    return key;
}

// Our text as it is printed in its language: French takes its no-break
// spaces here, before any argument is put in, so outside text keeps its own.
QString printed(const QString &text, const QString &localization)
{
    return languageCode(localization) == QLatin1String("fr") ? FrenchTypography::apply(text) : text;
}

// Expects conversion in lower case, as format() passes it. The locale only affects numbers printed
// as floating point: in French 2 under "%.1f" gives "2,0", while 1234 under "%d" is "1234"
// everywhere.
QString formatNumber(const Argument &argument, const QLocale &locale, int precision, QChar conversion)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const bool floating = conversion == QLatin1Char('f') || conversion == QLatin1Char('g')
        || conversion == QLatin1Char('e');
    if (const auto *integer = std::get_if<qint64>(&argument)) {
        if (floating)
            return plain.toString(static_cast<double>(*integer), 'f', precision < 0 ? 6 : precision);
        return QString::number(*integer);
    }
    if (const auto *real = std::get_if<double>(&argument)) {
        if (floating)
            return plain.toString(*real, 'f', precision < 0 ? 6 : precision);
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3, with the
        // locale's decimal sign.
        if (conversion == QLatin1Char('@'))
            return plain.toString(*real, 'g', 15);
        if (!std::isfinite(*real))
            return QStringLiteral("0");
        // The fraction is cut off, so 2.9 gives "2". The clamp keeps the value within qint64,
        // outside which the cast is undefined.
        return QString::number(static_cast<qint64>(std::clamp(*real, -9.0e18, 9.0e18)));
    }
    // Only a text is left by now; it goes in as it is, whatever the conversion.
    return std::get<QString>(argument);
}

} // namespace

QString preferredLocalization(const QStringList &available, const QStringList &preferredLanguages)
{
    // Each language is tried in full, exact tag then code, before the next one: with "fr", "en"
    // and "pt" available, a user preferring "pt_BR" then "en" gets "pt", although "en" would match
    // exactly.
    for (QString wanted : preferredLanguages) {
        wanted.replace(QLatin1Char('_'), QLatin1Char('-'));
        for (const QString &have : available) {
            if (have.compare(wanted, Qt::CaseInsensitive) == 0)
                return have;
        }
        for (const QString &have : available) {
            if (languageCode(have) == languageCode(wanted))
                return have;
        }
    }
    return available.isEmpty() ? QStringLiteral("fr") : available.first();
}

QLocale localeForLocalization(const QString &localization)
{
    // QLocale takes a bare "pt" for Brazil, so the territory has to be named.
    if (localization.compare(QStringLiteral("pt"), Qt::CaseInsensitive) == 0)
        return QLocale(QStringLiteral("pt_PT"));
    QString name = localization;
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    return QLocale(name);
}

QStringList localizations()
{
    return catalogue().localizations;
}

QLocale locale()
{
    return localeForLocalization(firstPreferredLocalization());
}

QString pluralCategory(qint64 count, const QString &language)
{
    // The rules of the locale the text is formatted in ("pt" is European
    // Portuguese), from ICU; a language ICU does not know gets its root rules.
    QString name = languageCode(language);
    // For "pt" the name becomes "pt_PT", where 0 is "other"; ICU's plain "pt" would make it "one".
    // QLocale answers C for a name it does not know, and the bare code is then kept.
    const QLocale locale = localeForLocalization(language);
    if (locale.language() != QLocale::C)
        name = locale.name();
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const icu::PluralRules>> rulesByLocale;
    std::shared_ptr<const icu::PluralRules> rules;
    {
        QMutexLocker locker(&mutex);
        auto found = rulesByLocale.constFind(name);
        if (found == rulesByLocale.constEnd()) {
            UErrorCode status = U_ZERO_ERROR;
            std::shared_ptr<const icu::PluralRules> made(
                icu::PluralRules::forLocale(icu::Locale(name.toLatin1().constData()), status));
            // The failure is cached as a null pointer: later calls answer "other" without asking
            // ICU again.
            if (U_FAILURE(status))
                made.reset();
            found = rulesByLocale.insert(name, made);
        }
        // The copied pointer lets select() run outside the lock.
        rules = *found;
    }
    if (!rules)
        return QStringLiteral("other");
    // A count below zero takes the form of its size: "-1 livre".
    const icu::UnicodeString keyword = rules->select(std::fabs(static_cast<double>(count)));
    // ICU's buffer is UTF-16 and need not end in a null, so the length is given; QString makes its
    // own copy before keyword goes.
    return QString(reinterpret_cast<const QChar *>(keyword.getBuffer()), keyword.length());
}

QString format(const QString &templ, const QList<Argument> &args, const QLocale &locale)
{
    QString out;
    out.reserve(templ.size() + 16);
    // Counts only the placeholders without a position: "%2$@ %@" with "a" and "b" gives "b a".
    qsizetype sequential = 0;
    const qsizetype n = templ.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = templ.at(i);
        if (c != QLatin1Char('%')) {
            out.append(c);
            ++i;
            continue;
        }
        if (i + 1 < n && templ.at(i + 1) == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            i += 2;
            continue;
        }
        // %[N$][flags][width][.precision][length]conversion
        qsizetype j = i + 1;
        bool positional = false;
        qsizetype position = -1; // stays -1 for "%0$@" or a number too large to be an argument
        qsizetype digitsEnd = j;
        while (digitsEnd < n && templ.at(digitsEnd).isDigit())
            ++digitsEnd;
        // Digits are a position only when "$" follows; otherwise j stays put and they are read
        // again below as a width, as in "%5d".
        if (digitsEnd > j && digitsEnd < n && templ.at(digitsEnd) == QLatin1Char('$')) {
            positional = true;
            bool ok = false;
            const int number = templ.mid(j, digitsEnd - j).toInt(&ok);
            if (ok && number >= 1)
                position = number - 1;
            j = digitsEnd + 1;
        }
        // Flags and width are stepped over without effect: "%05d" with 42 gives "42".
        while (j < n && QStringLiteral("-+ 0#'").contains(templ.at(j)))
            ++j;
        while (j < n && templ.at(j).isDigit())
            ++j;
        int precision = -1;
        // As in printf, a point without digits means precision 0; no point leaves -1, which
        // formatNumber() reads as 6.
        if (j < n && templ.at(j) == QLatin1Char('.')) {
            ++j;
            const qsizetype start = j;
            while (j < n && templ.at(j).isDigit())
                ++j;
            // A precision past what a double holds only wastes memory.
            precision = std::clamp(templ.mid(start, j - start).toInt(), 0, 17);
        }
        // The length says nothing new, since integers are already held as qint64: "%d" and "%lld"
        // print alike.
        while (j < n && QStringLiteral("hlqLzjt").contains(templ.at(j)))
            ++j;
        if (j >= n || !QStringLiteral("@sdiuxXfgeFc").contains(templ.at(j))) {
            // Not a placeholder we know: keep the text as it stands.
            out.append(c);
            // Only the percent sign is passed, so a placeholder soon after it is still found: "5 %
            // (%@)" with "x" gives "5 % (x)".
            ++i;
            continue;
        }
        const QChar conversion = templ.at(j).toLower();
        const qsizetype index = positional ? position : sequential++;
        // A placeholder without its argument stays visible: "%3$@" with two arguments is copied
        // whole.
        if (index >= 0 && index < args.size())
            out.append(formatNumber(args.at(index), locale, precision, conversion));
        else
            out.append(templ.mid(i, j + 1 - i));
        i = j + 1;
    }
    return out;
}

QString stringWithArguments(const QString &key, const QList<Argument> &args)
{
    const QString localization = firstPreferredLocalization();
    const QString text = printed(textOf(lookUp(localization, key), key, localization, nullptr), localization);
    // Skipping format() also leaves "%%" as two signs; with arguments it becomes one.
    if (args.isEmpty())
        return text;
    return format(text, args, localeForLocalization(localization));
}

QString stringCount(const QString &key, qint64 count)
{
    return stringCountWithArguments(key, count, { Argument(count) });
}

// The count only chooses the variant: to be shown, it must be in args too. Unlike
// stringWithArguments(), this formats even with empty args, so "%%" becomes "%".
QString stringCountWithArguments(const QString &key, qint64 count, const QList<Argument> &args)
{
    const QString localization = firstPreferredLocalization();
    const QString text = printed(textOf(lookUp(localization, key), key, localization, &count), localization);
    return format(text, args, localeForLocalization(localization));
}

QString stringForLanguageWithArguments(const QString &key, const QString &languageTag,
                                       const QList<Argument> &args)
{
    const QString wanted = languageCode(languageTag);
    QString chosen = QStringLiteral("fr");
    for (const QString &have : catalogue().localizations) {
        if (have.compare(languageTag, Qt::CaseInsensitive) == 0) {
            chosen = have;
            break;
        }
        // The first table of the same language is held while the search goes on for the exact tag:
        // for "pt-BR", "pt" is taken first and a later "pt-BR" replaces it.
        if (languageCode(have) == wanted && chosen == QLatin1String("fr"))
            chosen = have;
    }
    const QString text = printed(textOf(lookUp(chosen, key), key, chosen, nullptr), chosen);
    if (args.isEmpty())
        return text;
    // Numbers follow the requested tag, not the table found: "pt-BR" served from "pt" is still
    // formatted for Brazil.
    return format(text, args, localeForLocalization(languageTag));
}

} // namespace L10n
