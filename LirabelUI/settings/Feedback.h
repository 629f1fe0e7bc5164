#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class AppSettings;

// What the makers of the application need to answer a message: where mail
// goes, which build is running, and the prefilled mail itself.
namespace Feedback {

// What a message is about, in the order of the sheet's picker.
enum class Kind { bug, suggestion, question };

QList<Kind> allKinds();
QString rawValue(Kind kind);
std::optional<Kind> kindFromRawValue(const QString &raw);
// The localized label of the picker.
QString title(Kind kind);
// The fixed English word of the mail subject.
QString subjectWord(Kind kind);
// The localized hint under the message editor.
QString hint(Kind kind);

// The version and commit the build was made from; empty parts are unknown.
struct BuildInfo {
    QString shortVersion;
    QString build;
    QString commit;
};
BuildInfo buildInfo();

// The address that receives feedback (a build setting).
QString address();
// "<short version> (<build>)", "?" for a part that is unknown.
QString appVersion(const BuildInfo &info = buildInfo());
// The commit, or "—" when unknown.
QString commit(const BuildInfo &info = buildInfo());
// The kernel release as "<major>.<minor>.<patch>".
QString systemVersion();
// The distribution's name and the kernel release.
QString systemName();
// The computer's model from the firmware tables, else "PC".
QString deviceModel(const QString &productNameFile = QStringLiteral("/sys/class/dmi/id/product_name"));
// The lines that travel in the body; never an address, user name or key.
QString diagnostics(const AppSettings *settings);
// "[Lirabel] <word> — <version>".
QString subject(Kind kind, const BuildInfo &info = buildInfo());

// Rating entries are offered only to store installs; this platform has none.
constexpr bool isAppStoreInstall()
{
    return false;
}

// The mailto address of a message: subject and body encoded so that no text
// of the user can add a header field; none when the address is unusable.
std::optional<QUrl> mailtoURL(const QString &to, const QString &subject, const QString &body);
// The body as sent: the message as typed, a separator, then the diagnostics.
QString mailBody(const QString &message, const QString &diagnostics);

} // namespace Feedback
