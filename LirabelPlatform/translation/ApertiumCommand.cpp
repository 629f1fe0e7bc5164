#include "LirabelPlatform/translation/ApertiumCommand.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <mutex>

namespace {
constexpr int listTimeoutMs = 10000;

// A program file as it is now: replaced or rewritten, it is another one.
struct ProgramFile {
    QString path;
    QDateTime modified;
    qint64 size = 0;

    bool operator==(const ProgramFile &) const = default;
};

size_t qHash(const ProgramFile &file, size_t seed = 0)
{
    return qHashMulti(seed, file.path, file.modified, file.size);
}

// The mode files of the folder the apertium script lists ("apertium -l"
// reads $APERTIUM_DATADIR/modes): a pair package installs its modes there
// and touches nothing the program is made of.
QStringList modeFiles()
{
    const QString data = qEnvironmentVariable("APERTIUM_DATADIR", QStringLiteral("/usr/share/apertium"));
    return QDir(QDir(data).filePath(QStringLiteral("modes")))
        .entryList({ QStringLiteral("*.mode") }, QDir::Files | QDir::Readable, QDir::Name);
}

// What the listing depends on: the program and the pairs installed for it.
struct Listing {
    ProgramFile program;
    QStringList modes;

    bool operator==(const Listing &) const = default;
};

size_t qHash(const Listing &listing, size_t seed = 0)
{
    return qHashMulti(seed, listing.program, listing.modes);
}

std::optional<ProgramFile> programFile(const QString &program)
{
    const QString path
        = QFileInfo(program).isAbsolute() ? program : QStandardPaths::findExecutable(program);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return std::nullopt;
    return ProgramFile { info.absoluteFilePath(), info.lastModified(), info.size() };
}

std::optional<QStringList> listModes(const QString &program)
{
    QProcess process;
    ApertiumCommand::startInKnownLocale(process, program, { QStringLiteral("-l") });
    if (!process.waitForStarted(listTimeoutMs) || !process.waitForFinished(listTimeoutMs)
        || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    static const QRegularExpression modeLine(
        QRegularExpression::anchoredPattern(QStringLiteral("\\s*([a-z]{2,3}(?:_\\w+)?-[a-z]{2,3}(?:_\\w+)?)\\s*")),
        QRegularExpression::UseUnicodePropertiesOption);
    QStringList modes;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const auto match = modeLine.match(line);
        if (match.hasMatch())
            modes << match.captured(1);
    }
    return modes;
}
} // namespace

void ApertiumCommand::startInKnownLocale(QProcess &process, const QString &program, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
}

std::optional<QStringList> ApertiumCommand::installedModes(const QString &program)
{
    const std::optional<ProgramFile> file = programFile(program);
    if (!file)
        return listModes(program);
    // Held while the program runs: a second caller waits for the list
    // rather than running the program again.
    static std::mutex mutex;
    static QHash<Listing, QStringList> read;
    const Listing listing { *file, modeFiles() };
    std::lock_guard lock(mutex);
    if (const auto known = read.constFind(listing); known != read.cend())
        return *known;
    const std::optional<QStringList> modes = listModes(file->path);
    if (modes)
        read.insert(listing, *modes);
    return modes;
}
