// The longest time the GUI thread stays away from its event loop while a
// narrator reads sentences aloud with espeak-ng through libmpv: reading six
// sentences one after the other, then pausing, resuming, changing the rate,
// skipping to the next sentence and stopping. A heartbeat timer ticking every
// few milliseconds measures each gap between its ticks.
#include "LirabelPlatform/speech/EspeakSpeechSynthesizer.h"
#include "LirabelUI/narration/SystemNarrator.h"
#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

const QStringList sentences = {
    QStringLiteral("Le vent se leva sur la lande."),
    QStringLiteral("Les barques rentrèrent au port avant la nuit."),
    QStringLiteral("Personne ne parla pendant le dîner."),
    QStringLiteral("Le vieux pêcheur alluma sa pipe près du feu."),
    QStringLiteral("Dehors, la pluie battait les volets."),
    QStringLiteral("Au matin, la mer était calme."),
    QStringLiteral("Les enfants coururent jusqu'à la plage."),
    QStringLiteral("Ils y trouvèrent un coffre de bois."),
};

// The longest gap between two ticks of a timer that asks to tick every 2 ms.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, double(m_clock.nsecsElapsed()) / 1e6);
            m_clock.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    double longestMilliseconds() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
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

// The spoken index, once a word of it has been heard.
bool hearing(const SystemNarrator &narrator, int index)
{
    return narrator.currentIndex() == index && narrator.state().isSpeaking()
        && narrator.state().utterance()->spokenRange.has_value();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("LIRABEL_AUDIO_OUTPUT"))
        qputenv("LIRABEL_AUDIO_OUTPUT", "null");
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    QList<NarrationSegment> segments;
    for (const QString &text : sentences) {
        NarrationSegment segment;
        segment.text = text;
        segments.append(segment);
    }
    SystemNarrator narrator(segments, QStringLiteral("fr-FR"));
    narrator.setRate(2.0);
    Heartbeat heartbeat;

    // The engine and the French voice load once, before any measure.
    narrator.start(std::nullopt);
    bool ok = waitFor([&] { return hearing(narrator, 0); }, 20000);
    narrator.stop();
    QCoreApplication::processEvents();

    heartbeat.start();
    narrator.start(std::nullopt);
    ok = ok && waitFor([&] { return hearing(narrator, 5); }, 30000);
    const double sentencesStall = heartbeat.longestMilliseconds();
    out << "six sentences read: " << (ok ? "yes" : "no") << ", longest stall " << sentencesStall << " ms\n";

    heartbeat.start();
    narrator.pause();
    ok = ok && waitFor([&] { return narrator.state().isPaused(); }, 5000);
    QElapsedTimer pausedFor;
    pausedFor.start();
    waitFor([&] { return pausedFor.elapsed() >= 300; }, 1000);
    narrator.resume();
    ok = ok && waitFor([&] { return narrator.state().isSpeaking(); }, 5000);
    narrator.setRate(1.5);
    ok = ok && waitFor([&] { return hearing(narrator, 5); }, 20000);
    narrator.next();
    ok = ok && waitFor([&] { return hearing(narrator, 6); }, 20000);
    narrator.stop();
    waitFor([] { return false; }, 300);
    const double controlsStall = heartbeat.longestMilliseconds();
    out << "pause, resume, rate, next, stop: " << (ok ? "done" : "not done") << ", longest stall "
        << controlsStall << " ms\n";
    out.flush();

    const double longest = std::max(sentencesStall, controlsStall);
    const bool pass = BenchReport::line("longest GUI-thread stall while reading sentences aloud",
        BenchReport::number(longest, 1, "ms"), "<= 30 ms", ok && longest <= 30);
    return pass ? 0 : 1;
}
