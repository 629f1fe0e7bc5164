// The longest time the GUI thread stays away from its event loop while an
// audiobook plays through libmpv: playing, skipping 30 s forward and back,
// changing chapter, changing speed, pausing, resuming and stopping. Every
// event the GUI thread handles and every call the listener's controls make
// is timed; the time the system kept the thread waiting for a processor (a
// busy machine) is left out, the time it spent working or waiting for libmpv
// is not.
#include "LirabelUI/narration/AudioFileNarrator.h"
#include "bench/BenchReport.h"
#include "tests/mediainfo/AudioFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Nanoseconds the calling thread has spent waiting for a processor so far.
qint64 runQueueWait()
{
    static const QByteArray path = QByteArrayLiteral("/proc/self/task/")
        + QByteArray::number(qint64(syscall(SYS_gettid))) + QByteArrayLiteral("/schedstat");
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
}

// The longest stretch the GUI thread spent on one thing: an event, or a call.
class StallClock
{
public:
    template <typename Work> auto time(Work &&work)
    {
        QElapsedTimer clock;
        clock.start();
        const qint64 waitedBefore = runQueueWait();
        const auto record = qScopeGuard([&] {
            const double milliseconds = double(clock.nsecsElapsed() - (runQueueWait() - waitedBefore)) / 1e6;
            m_longest = std::max(m_longest, milliseconds);
        });
        return work();
    }
    void reset() { m_longest = 0; }
    double longestMilliseconds() const { return m_longest; }

private:
    double m_longest = 0;
};

StallClock stalls;

// Every event the GUI thread handles goes through the clock.
class TimedApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        return stalls.time([&] { return QCoreApplication::notify(receiver, event); });
    }
};

// Runs the event loop until done() holds or the time is up; false on time-out.
bool waitFor(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// The narrator plays chapter index, at least seconds into it.
bool playing(const AudioFileNarrator &narrator, int index, double seconds)
{
    const NarrationState::Utterance *utterance = narrator.state().utterance();
    return narrator.state().isSpeaking() && narrator.currentIndex() == index && utterance->elapsed
        && *utterance->elapsed >= seconds;
}

double elapsed(const AudioFileNarrator &narrator)
{
    const NarrationState::Utterance *utterance = narrator.state().utterance();
    return utterance && utterance->elapsed ? *utterance->elapsed : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
        qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    TimedApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    QList<NarrationSegment> chapters;
    for (int i = 0; i < 3; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.wav").arg(i + 1));
        AudioFixtures::Recipe recipe;
        recipe.seconds = 75;
        if (const QString error = AudioFixtures::make(path, recipe); !error.isEmpty()) {
            out << "could not make " << path << ": " << error << "\n";
            return 1;
        }
        NarrationSegment chapter;
        chapter.text = QStringLiteral("Chapitre %1").arg(i + 1);
        chapter.audioURL = QUrl::fromLocalFile(path);
        chapter.duration = 75;
        chapters.append(chapter);
    }

    AudioFileNarrator narrator(chapters);
    // A control pressed: the call is timed like an event.
    const auto press = [](auto &&control) {
        stalls.time([&] {
            control();
            return 0;
        });
    };
    // libmpv starts its threads and opens the output once, before any measure.
    narrator.start(std::nullopt);
    bool ok = waitFor([&] { return playing(narrator, 0, 0.5); }, 20000);
    narrator.pause();
    ok = ok && waitFor([&] { return narrator.state().isPaused(); }, 5000);

    stalls.reset();
    press([&] { narrator.resume(); });
    ok = ok && waitFor([&] { return playing(narrator, 0, 1.0); }, 20000);
    press([&] { narrator.skip(30); });
    ok = ok && waitFor([&] { return playing(narrator, 0, 31.0); }, 20000);
    press([&] { narrator.skip(-30); });
    ok = ok && waitFor([&] { return playing(narrator, 0, 1.2) && elapsed(narrator) < 20; }, 20000);
    press([&] { narrator.skip(-30); }); // back to the start of the first chapter
    press([&] { narrator.next(); });
    ok = ok && waitFor([&] { return playing(narrator, 1, 0.5); }, 20000);
    press([&] { narrator.skip(80); }); // across into the third chapter
    ok = ok && waitFor([&] { return playing(narrator, 2, 5.0); }, 20000);
    press([&] { narrator.setRate(1.5); });
    ok = ok && waitFor([&] { return playing(narrator, 2, 7.0); }, 20000);
    press([&] { narrator.previous(); });
    ok = ok && waitFor([&] { return playing(narrator, 1, 50.0); }, 20000);
    press([&] { narrator.setRate(1.0); });
    press([&] { narrator.seek(10); });
    ok = ok && waitFor([&] { return playing(narrator, 1, 10.5); }, 20000);
    press([&] { narrator.pause(); });
    ok = ok && waitFor([&] { return narrator.state().isPaused(); }, 5000);
    press([&] { narrator.resume(); });
    ok = ok && waitFor([&] { return playing(narrator, 1, 11.0); }, 20000);
    press([&] { narrator.stop(); });
    waitFor([] { return false; }, 300);
    const double longest = stalls.longestMilliseconds();
    out << "play, skips, chapters, speeds, pause, resume, stop: " << (ok ? "done" : "not done")
        << ", longest stall " << longest << " ms\n";
    out.flush();

    const bool pass = BenchReport::line("longest GUI-thread stall while an audiobook plays",
        BenchReport::number(longest, 1, "ms"), "<= 16 ms", ok && longest <= 16);
    return pass ? 0 : 1;
}
