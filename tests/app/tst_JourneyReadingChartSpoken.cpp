#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"
#include "LirabelUI/stats/ReadingChart.h"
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
        QVERIFY(startApp());
        app->services().stats->record(75); // one minute and a bit, today
        QAbstractButton *stats = AppTestSupport::control(window->libraryView(), QStringLiteral("Lecture"));
        QVERIFY(stats);
        QTest::mouseClick(stats, Qt::LeftButton);
        QTRY_VERIFY(window->statsSheet() && window->statsSheet()->isVisible());

        const QString spoken = window->statsSheet()->chart()->accessibleDescription();
        const QString today = app->services().stats->todayKey();
        QVERIFY2(
            spoken.contains(ReadingChart::spokenDay(today) + u"\u00a0: 1 minute"_qs), qPrintable(spoken));
        QVERIFY2(spoken.contains(u"\u00a0: 0 minute,"_qs), qPrintable(spoken));
        static const QRegularExpression isoDate(QStringLiteral("\\d{4}-\\d{2}-\\d{2}"));
        QVERIFY2(!isoDate.match(spoken).hasMatch(), qPrintable(spoken));
        QVERIFY2(
            !spoken.contains(QStringLiteral(" 0 minutes")) && !spoken.contains(QStringLiteral(" 1 minutes")),
            qPrintable(spoken));
    }
};

LIRABEL_TEST(JourneyReadingChartSpokenTests);
#include "tst_JourneyReadingChartSpoken.moc"
