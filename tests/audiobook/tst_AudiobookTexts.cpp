#include "LirabelUI/core/PlaybackRate.h"
#include "LirabelUI/library/widgets/AudiobookRate.h"
#include "LirabelUI/library/widgets/AudiobookTime.h"
#include "tests/support/TestRegistry.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <limits>

// The clock and speed texts, which every language shows alike.
class AudiobookTextTests : public QObject
{
    Q_OBJECT

private slots:
    void timeText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("minutes") << 245.0 << "4:05";
        QTest::newRow("just under an hour") << 3599.9 << "59:59";
        QTest::newRow("an hour") << 3600.0 << "1:00:00";
        QTest::newRow("hours") << 3723.0 << "1:02:03";
        QTest::newRow("negative") << -4.0 << "0:00";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "--:--";
        QTest::newRow("infinite") << inf << "--:--";
        QTest::newRow("minus infinite") << -inf << "--:--";
        // Far beyond any book, yet no integer overflow.
        QTest::newRow("huge") << 1e300 << "277777:46:40";
    }

    void timeText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(AudiobookTime::text(seconds), text);
    }

    void speedLabelsInFrench_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("label");
        const QStringList labels { "0,75×", "1×", "1,25×", "1,5×", "1,75×", "2×", "2,5×", "3×" };
        for (int i = 0; i < labels.size(); ++i)
            QTest::newRow(qPrintable(labels[i])) << PlaybackRate::options()[i] << labels[i];
    }

    void speedLabelsInFrench()
    {
        QFETCH(double, rate);
        QFETCH(QString, label);
        QCOMPARE(PlaybackRate::label(rate), label);
    }

    void nonFiniteSpeedIsShownWithoutCrashing()
    {
        QVERIFY(!PlaybackRate::label(std::numeric_limits<double>::quiet_NaN()).isEmpty());
        QVERIFY(!PlaybackRate::label(std::numeric_limits<double>::infinity()).isEmpty());
    }

    void speedLabelIgnoresTheProcessLocale()
    {
        // What libmpv leaves behind: the C numeric locale, in the C library and in Qt's default.
        const QLocale before;
        std::setlocale(LC_NUMERIC, "C");
        QLocale::setDefault(QLocale::c());
        const QString label = PlaybackRate::label(1.5);
        QLocale::setDefault(before);
        QCOMPARE(label, QStringLiteral("1,5×"));
        QCOMPARE(PlaybackRate::label(1.5, QLocale(QLocale::English)), QStringLiteral("1.5×"));
    }

    void storedSpeed_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("rate");
        QTest::newRow("nothing stored") << QVariant() << 1.0;
        QTest::newRow("a chosen speed") << QVariant(1.5) << 1.5;
        QTest::newRow("very slow, kept") << QVariant(0.05) << 0.05;
        QTest::newRow("not a number") << QVariant(QStringLiteral("nan")) << 1.0;
        QTest::newRow("infinite") << QVariant(QStringLiteral("inf")) << 1.0;
        QTest::newRow("negative") << QVariant(-2.0) << 1.0;
        QTest::newRow("text") << QVariant(QStringLiteral("vite")) << 1.0;
    }

    void storedSpeed()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, rate);
        QTemporaryDir dir;
        QSettings defaults(dir.filePath("defaults.ini"), QSettings::IniFormat);
        if (stored.isValid())
            defaults.setValue(AudiobookRate::key, stored);
        QCOMPARE(AudiobookRate::stored(defaults), rate);
        QVERIFY(AudiobookRate::store(defaults, 1.25));
        QCOMPARE(AudiobookRate::stored(defaults), 1.25);
    }
};
LIRABEL_TEST(AudiobookTextTests);

#include "tst_AudiobookTexts.moc"
