/*
 * Folds arbitrary language tags onto a fixed list of codes and derives names, badge texts, speech
 * locales and sample sentences from a code. Only normalize() does the folding; the look-ups
 * compare "pt-BR" and "zh-Hans" by exact spelling and reduce other tags to their primary subtag,
 * so they expect codes spelt as supported() spells them. narrationLocale() chains the pieces:
 * declared tag, else detectLanguage(), else defaultNative(), the last two passing through
 * speechLocale(). The only data shared between calls is constant.
 */
#include "LirabelUI/core/ReadingLanguages.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/language/LanguageNames.h"
#include "LirabelPlatform/language/LocaleTag.h"

#include <array>

namespace ReadingLanguages {
namespace {

// What speech needs for one language. The 23 rows serve 24 codes because "pt-BR" borrows the "pt"
// row; a new language needs both a row here and an entry in supported().
struct LanguageRow {
    const char16_t *primary;
    const char16_t *speechLocale;
    const char16_t *sample;
};

// Keyed by primary subtag: "pt" and "pt-BR" share a row, "zh-Hans" is "zh".
constexpr std::array<LanguageRow, 23> rows { {
    { u"fr", u"fr-FR", u"Voici un exemple de la voix de lecture en français." },
    { u"en", u"en-US", u"This is a sample of the English reading voice." },
    { u"es", u"es-ES", u"Este es un ejemplo de la voz de lectura en español." },
    { u"it", u"it-IT", u"Questo è un esempio della voce di lettura in italiano." },
    { u"de", u"de-DE", u"Dies ist ein Beispiel für die deutsche Vorlesestimme." },
    { u"pt", u"pt-PT", u"Este é um exemplo da voz de leitura em português." },
    { u"pl", u"pl-PL", u"To jest przykład głosu lektora w języku polskim." },
    { u"nl", u"nl-NL", u"Dit is een voorbeeld van de Nederlandse voorleesstem." },
    { u"cs", u"cs-CZ", u"Toto je ukázka českého hlasu pro předčítání." },
    { u"sv", u"sv-SE", u"Det här är ett exempel på den svenska uppläsningsrösten." },
    { u"da", u"da-DK", u"Dette er et eksempel på den danske oplæsningsstemme." },
    { u"fi", u"fi-FI", u"Tämä on esimerkki suomenkielisestä lukuäänestä." },
    { u"el", u"el-GR", u"Αυτό είναι ένα δείγμα της ελληνικής φωνής ανάγνωσης." },
    { u"hu", u"hu-HU", u"Ez a magyar felolvasóhang egy mintája." },
    { u"ro", u"ro-RO", u"Acesta este un exemplu al vocii de lectură în limba română." },
    { u"sk", u"sk-SK", u"Toto je ukážka slovenského hlasu na predčítanie." },
    { u"sl", u"sl-SI", u"To je primer slovenskega bralnega glasu." },
    { u"hr", u"hr-HR", u"Ovo je primjer hrvatskog glasa za čitanje." },
    { u"bg", u"bg-BG", u"Това е пример за българския глас за четене." },
    { u"zh", u"zh-CN", u"这是中文朗读语音的示例。" },
    { u"ja", u"ja-JP", u"これは日本語の読み上げ音声のサンプルです。" },
    { u"ko", u"ko-KR", u"한국어 읽기 음성의 예시입니다." },
    { u"ru", u"ru-RU", u"Это пример русского голоса для чтения." },
} };

// The returned pointer leads into the constant table, so it stays valid for good. An empty or
// unlisted tag gives null, which callers must test.
const LanguageRow *rowFor(const QString &tag)
{
    const QString primary = primarySubtag(tag);
    for (const LanguageRow &row : rows) {
        if (primary == QString::fromUtf16(row.primary))
            return &row;
    }
    return nullptr;
}

// The two codes that carry more than a primary subtag. They are compared case-sensitively:
// displayName("pt-br") misses this spelling and is named as plain Portuguese.
const QString brazilian = QStringLiteral("pt-BR");
const QString simplifiedChinese = QStringLiteral("zh-Hans");

// The locale data's name of a tag in one locale, before capitalisation.
std::optional<QString> rawName(const QString &tag, const QString &inLocale)
{
    if (tag == brazilian)
        return LanguageNames::localeName(QStringLiteral("pt_BR"), inLocale);
    if (tag == simplifiedChinese) {
        // Locale data may lack a name for the script variant; plain "zh" is then better than
        // showing the raw tag.
        if (auto name = LanguageNames::localeName(simplifiedChinese, inLocale))
            return name;
        return LanguageNames::languageName(QStringLiteral("zh"), inLocale);
    }
    return LanguageNames::languageName(primarySubtag(tag), inLocale);
}

QString capitalizedName(const QString &tag, const QString &inLocale)
{
    const QString name = rawName(tag, inLocale).value_or(tag);
    // As a French sentence is written: "Chinois (simplifié)", not every word.
    return LanguageNames::capitalizeFirst(name, L10n::locale().name());
}

} // namespace

const QStringList &supported()
{
    // Built on the first call, which C++ makes safe across threads, and never changed after, so
    // the returned reference can be kept.
    static const QStringList codes { QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("es"),
        QStringLiteral("it"), QStringLiteral("de"), QStringLiteral("pt"), QStringLiteral("pl"),
        QStringLiteral("nl"), QStringLiteral("cs"), QStringLiteral("sv"), QStringLiteral("da"),
        QStringLiteral("fi"), QStringLiteral("el"), QStringLiteral("hu"), QStringLiteral("ro"),
        QStringLiteral("sk"), QStringLiteral("sl"), QStringLiteral("hr"), QStringLiteral("bg"),
        simplifiedChinese, QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("ru"), brazilian };
    return codes;
}

QString primarySubtag(const QString &tag)
{
    // " PT_br " becomes "pt". Empty pieces are skipped, so "-fr" still gives "fr", and a blank tag
    // gives an empty string.
    const QStringList pieces = tag.trimmed()
                                   .replace(QLatin1Char('_'), QLatin1Char('-'))
                                   .split(QLatin1Char('-'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first().toLower();
}

// Tries an exact match first, then the language alone: "fr_CA" becomes "fr-CA", which is not
// listed, and its language "fr" is. A tag that does not parse is judged by its first piece.
std::optional<QString> normalize(const QString &tag)
{
    const QString dashed = QString(tag).replace(QLatin1Char('_'), QLatin1Char('-'));
    if (supported().contains(dashed))
        return dashed;
    const std::optional<LocaleTag> parsed = LocaleTag::parse(dashed);
    const QString code = parsed ? parsed->language : primarySubtag(dashed);
    // Portuguese is the one language with two codes, so its region decides. Without a parsed
    // region of "BR" the answer is "pt".
    if (code == QLatin1String("pt"))
        return parsed && parsed->region == QLatin1String("BR") ? brazilian : QStringLiteral("pt");
    // Must come before the membership test: bare "zh" is not in the list and would be refused.
    // Every Chinese tag, "zh-TW" included, ends up as "zh-Hans".
    if (code == QLatin1String("zh"))
        return simplifiedChinese;
    if (supported().contains(code))
        return code;
    return std::nullopt;
}

QString defaultNative()
{
    return normalize(L10n::locale().name()).value_or(QStringLiteral("fr"));
}

bool sameLanguage(const QString &first, const QString &second)
{
    // Without this, two empty tags would count as the same language.
    if (first.isEmpty())
        return false;
    return primarySubtag(first) == primarySubtag(second);
}

QString shortCode(const QString &tag)
{
    if (tag == brazilian)
        return QStringLiteral("PT-BR");
    return primarySubtag(tag).toUpper();
}

QString displayName(const QString &tag, const QLocale &locale)
{
    return capitalizedName(tag, locale.name());
}

QString displayName(const QString &tag)
{
    return displayName(tag, L10n::locale());
}

QString nativeName(const QString &tag)
{
    // The tag doubles as the locale its name is looked up in. Locale data usually takes a bare
    // "pt" for Brazil, hence the explicit region.
    const QString locale = tag == QLatin1String("pt") ? QStringLiteral("pt-PT") : tag;
    return capitalizedName(tag, locale);
}

QString pickerLabel(const QString &tag)
{
    const QString interfaceName = displayName(tag);
    const QString ownName = nativeName(tag);
    // Ignoring case keeps a name from being shown twice when only its capitals differ.
    if (interfaceName.compare(ownName, Qt::CaseInsensitive) == 0)
        return interfaceName;
    return interfaceName + QStringLiteral(" — ") + ownName;
}

QString labelWithCode(const QString &tag)
{
    // The name is French whatever the interface language, and the tag in brackets is printed
    // exactly as given.
    const QString french = QStringLiteral("fr");
    QString name;
    if (tag == brazilian)
        name = LanguageNames::localeName(QStringLiteral("pt_BR"), french)
                   .value_or(QStringLiteral("portugais du Brésil"));
    else if (tag == simplifiedChinese)
        name = QStringLiteral("chinois simplifié");
    else
        name = LanguageNames::languageName(primarySubtag(tag), french).value_or(tag);
    return name + QStringLiteral(" (") + tag + QLatin1Char(')');
}

QString speechLocale(const QString &tag)
{
    // A hyphen is taken as the sign of a region. "zh-Hans" has one too, but it names a script, so
    // it goes through the table and becomes "zh-CN".
    if (tag.contains(QLatin1Char('-')) && tag != simplifiedChinese)
        return tag;
    if (const LanguageRow *row = rowFor(tag))
        return QString::fromUtf16(row->speechLocale);
    return tag;
}

std::optional<QString> detectLanguage(
    const QString &text, double minimumConfidence, const Recognizer &recognizer)
{
    const auto hypothesis = recognizer(text);
    // Written as a negated >= so that a NaN probability is refused as well.
    if (!hypothesis || !(hypothesis->probability >= minimumConfidence))
        return std::nullopt;
    if (auto code = normalize(hypothesis->code))
        return code;
    // normalize() knows only the supported codes; a recognised "tr-TR" leaves here as "tr".
    return primarySubtag(hypothesis->code);
}

QString narrationLocale(
    const std::optional<QString> &declared, const QStringList &samples, const Recognizer &recognizer)
{
    if (declared) {
        const QString trimmed = declared->trimmed();
        // "und" is the standard tag for an undetermined language, so it counts as undeclared. A
        // real declaration is returned trimmed but otherwise as written: "fr" stays "fr".
        if (!trimmed.isEmpty() && trimmed.toLower() != QLatin1String("und"))
            return trimmed;
    }
    // mid() stops at the end of a shorter list, and an empty list gives an empty text.
    const QString text = samples.mid(0, 40).join(QLatin1Char(' '));
    const std::optional<QString> recognized = detectLanguage(text, 0.6, recognizer);
    // With a probability of 0.55 the guess falls below 0.6, and a French interface then gives "fr"
    // and finally "fr-FR".
    const QString code = recognized ? *recognized : defaultNative();
    return speechLocale(code);
}

QString sampleSentence(const QString &tag)
{
    // "pt-BR" finds the "pt" row, so both Portuguese codes share one sentence.
    if (const LanguageRow *row = rowFor(tag))
        return QString::fromUtf16(row->sample);
    return QStringLiteral("Lirabel.");
}

} // namespace ReadingLanguages
