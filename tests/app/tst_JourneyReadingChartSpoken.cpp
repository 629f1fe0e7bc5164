#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/stats/ReadingStatsStore.h"
#include "LirabelUI/stats/widgets/ReadingChartView.h"
#include "LirabelUI/stats/widgets/ReadingStatsView.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/ReaderJourney.h"
#include "tests/support/TestRegistry.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

// The reading chart as a screen reader says it: each day in French words,
// its minutes counted as French counts them.
class JourneyReadingChartSpokenTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    void theChartSpeaksFrench()
    {
        // Sunday the 1st of March: the chart's last day, the one French says "1er".
        const QDateTime sundayMorning(QDate(2026, 3, 1), QTime(10, 0));
        AppTestSupport::StartOptions options;
        options.clock = [sundayMorning] { return sundayMorning; };
        QVERIFY(startApp(std::move(options)));
        app->services().stats->record(75); // one minute and a bit, today
        app->services().stats->record(150, QDateTime(QDate(2026, 2, 20), QTime(21, 0)));
        QAbstractButton *stats = AppTestSupport::control(window->libraryView(), QStringLiteral("Lecture"));
        QVERIFY(stats);
        QTest::mouseClick(stats, Qt::LeftButton);
        QTRY_VERIFY(window->statsSheet() && window->statsSheet()->isVisible());

        const QString spoken = window->statsSheet()->chart()->accessibleDescription();
        QVERIFY2(spoken.endsWith(u"samedi 28 février\u00a0: 0 minute, dimanche 1er mars\u00a0: 1 minute"_qs),
            qPrintable(spoken));
        QVERIFY2(spoken.contains(u"jeudi 19 février\u00a0: 0 minute, vendredi 20 février\u00a0: 2 minutes, "_qs),
            qPrintable(spoken));
        static const QRegularExpression isoDate(QStringLiteral("\\d{4}-\\d{2}-\\d{2}"));
        QVERIFY2(!isoDate.match(spoken).hasMatch(), qPrintable(spoken));
        QVERIFY2(
            !spoken.contains(QStringLiteral(" 0 minutes")) && !spoken.contains(QStringLiteral(" 1 minutes")),
            qPrintable(spoken));
    }
};

LIRABEL_TEST(JourneyReadingChartSpokenTests);
#include "tst_JourneyReadingChartSpoken.moc"
