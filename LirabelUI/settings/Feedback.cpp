/*
 * Builds a feedback mail from small free functions that keep no data between calls. The kind
 * supplies the wording, build macros and the operating system supply the diagnostics, and the end
 * product is a mailto link. subject() and mailBody() make the two texts, and mailtoURL() encodes
 * them, so both must reach it raw, not already percent-encoded. Unknown build parts, an unreadable
 * model file or a null settings pointer only replace or drop a piece of text, while an unusable
 * address means no link.
 */
#include "LirabelUI/settings/Feedback.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelUI/core/AppSettings.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

namespace Feedback {

QList<Kind> allKinds()
{
    return { Kind::bug, Kind::suggestion, Kind::question };
}

QString rawValue(Kind kind)
{
    // There is no default case, so a compiler with switch warnings on can point out a Kind added
    // without a word here. The return after the switch covers a value outside the enum.
    switch (kind) {
    case Kind::bug:
        return QStringLiteral("bug");
    case Kind::suggestion:
        return QStringLiteral("suggestion");
    case Kind::question:
        return QStringLiteral("question");
    }
    return {};
}

std::optional<Kind> kindFromRawValue(const QString &raw)
{
    // The search goes through rawValue(), so both directions share one table. The comparison is
    // exact: "bug" is found, "Bug" and an empty text give nullopt. A new kind must also be in
    // allKinds() to be found.
    for (const Kind kind : allKinds()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString title(Kind kind)
{
    switch (kind) {
    case Kind::bug:
        return L10n::string(QStringLiteral("Problème"));
    case Kind::suggestion:
        return L10n::string(QStringLiteral("Suggestion"));
    case Kind::question:
        return L10n::string(QStringLiteral("Question"));
    }
    return {};
}

QString subjectWord(Kind kind)
{
    switch (kind) {
    case Kind::bug:
        return QStringLiteral("Bug");
    case Kind::suggestion:
        return QStringLiteral("Suggestion");
    case Kind::question:
        return QStringLiteral("Question");
    }
    return {};
}

QString hint(Kind kind)
{
    switch (kind) {
    case Kind::bug:
        return L10n::string(QStringLiteral("Ce que tu faisais, ce qui s'est passé, ce que tu attendais."));
    case Kind::suggestion:
        return L10n::string(QStringLiteral("Ce qui te manque, et ce que ça te permettrait de faire."));
    case Kind::question:
        return L10n::string(QStringLiteral("Ta question."));
    }
    return {};
}

BuildInfo buildInfo()
{
    // QStringLiteral needs a literal, so the build has to define these macros as quoted strings.
    return { QStringLiteral(LIRABEL_SHORT_VERSION), QStringLiteral(LIRABEL_BUILD_NUMBER),
        QStringLiteral(LIRABEL_GIT_COMMIT) };
}

QString address()
{
    return QStringLiteral(LIRABEL_FEEDBACK_ADDRESS);
}

QString appVersion(const BuildInfo &info)
{
    // Each part is replaced on its own: a short version "1.2" with an empty build gives "1.2 (?)".
    const auto part = [](const QString &text) { return text.isEmpty() ? QStringLiteral("?") : text; };
    return part(info.shortVersion) + QStringLiteral(" (") + part(info.build) + QLatin1Char(')');
}

QString commit(const BuildInfo &info)
{
    return info.commit.isEmpty() ? QStringLiteral("\u2014") : info.commit;
}

QString systemVersion()
{
    // "6.1.0-13-amd64" → 6.1.0; missing parts count as 0.
    static const QRegularExpression leadingNumbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto match = leadingNumbers.match(QSysInfo::kernelVersion());
    QStringList parts;
    for (int i = 1; i <= 3; ++i) {
        // An optional group that took no part in the match captures as an empty text, so "6.1-rc2"
        // gives 6, 1 and 0, joined as 6.1.0. A number too large for 64 bits also becomes 0.
        const QString piece = match.hasMatch() ? match.captured(i) : QString();
        parts << QString::number(piece.isEmpty() ? 0 : piece.toLongLong());
    }
    return parts.join(QLatin1Char('.'));
}

QString systemName()
{
    return QSysInfo::prettyProductName() + QStringLiteral(", Linux ") + systemVersion();
}

QString deviceModel(const QString &productNameFile)
{
    QFile file(productNameFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("PC");
    // The read is capped, so an unexpectedly large file costs no more than this.
    QByteArray bytes = file.read(256);
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // simplified() removes a trailing line break and folds runs of blanks. A file holding only
    // white space therefore ends up empty and falls back to "PC" below.
    const QString model = QString::fromUtf8(bytes).simplified();
    return model.isEmpty() ? QStringLiteral("PC") : model;
}

QString diagnostics(const AppSettings *settings)
{
    // The user reads and edits these lines before sending: French headings.
    const auto heading = [](const char *key) { return L10n::string(QString::fromUtf8(key)); };
    QStringList lines;
    // The lookup key includes the trailing space, so a translation has to carry it too, or the
    // value runs into its heading.
    lines << heading("App: Lirabel ") + appVersion() + QStringLiteral(" \u2014 ") + commit();
    lines << heading("System: ") + systemName();
    lines << heading("Device: ") + deviceModel();
    lines << heading("Language: ") + QLocale::system().name();
    // Settings are optional: a null pointer drops the reading line and leaves the others
    // unchanged.
    if (settings) {
        lines << heading("Reading: native ") + settings->nativeLanguage() + heading(", translate to ")
                + settings->translationLanguage();
    }
    return lines.join(QLatin1Char('\n'));
}

QString subject(Kind kind, const BuildInfo &info)
{
    return QStringLiteral("[Lirabel] ") + subjectWord(kind) + QStringLiteral(" \u2014 ") + appVersion(info);
}

QString mailBody(const QString &message, const QString &diagnostics)
{
    return message + QStringLiteral("\n\n\u2014\n") + diagnostics;
}

namespace {

// Every byte but the unreserved characters is percent-encoded, so "&", "=",
// "#", "+", "%" and line breaks in user text stay inside their field.
QByteArray strictlyEncoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

} // namespace

std::optional<QUrl> mailtoURL(const QString &to, const QString &subject, const QString &body)
{
    // One plain address: no second recipient, header or query of its own.
    static const QRegularExpression plainAddress(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+$"));
    if (!plainAddress.match(to).hasMatch())
        return std::nullopt;
    const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(to, "@")
        + "?subject=" + strictlyEncoded(subject) + "&body=" + strictlyEncoded(body);
    // The bytes are already encoded, hence fromEncoded(). Strict mode reports a malformed URL as
    // invalid instead of repairing it.
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace Feedback
