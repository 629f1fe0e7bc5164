#include "LirabelUI/reader/widgets/ReaderToolbar.h"

#include "tests/support/TestRegistry.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using Item = ReaderToolbar::Item;

// Every item of the reader's bar stays on screen whatever the reader's
// width: labels beside the icons where they fit, icons alone where not.
class ReaderToolbarTests : public QObject
{
    Q_OBJECT

    static ReaderToolbar::State everything()
    {
        ReaderToolbar::State state;
        state.hasSelection = true;
        state.hasTextSource = true;
        state.drivingAvailable = true;
        state.bookLanguageTitle = QStringLiteral("Langue originale");
        state.translationLanguageTitle = QStringLiteral("Anglais");
        return state;
    }

private slots:
    void everyItemStaysReachable_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("labels");
        // The reader's smallest width, where some items give up their
        // labels, then a wide one, where every item keeps its own.
        QTest::newRow("narrow") << 700 << false;
        QTest::newRow("wide") << 1400 << true;
    }
    void everyItemStaysReachable()
    {
        QFETCH(int, width);
        QFETCH(bool, labels);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *toolbar = new ReaderToolbar(&window);
        layout->addWidget(toolbar);
        layout->addStretch(1);
        window.resize(width, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The items appear as the reader learns of its text and selection.
        toolbar->update(everything());

        bool everyLabel = true;
        for (const Item item : { Item::close, Item::translate, Item::highlight, Item::bilingual,
                 Item::driving, Item::digests, Item::listen }) {
            QWidget *button = toolbar->widgetForAction(toolbar->action(item));
            QVERIFY(button);
            QTRY_VERIFY2(button->isVisible(), qPrintable(QStringLiteral("item %1").arg(int(item))));
            QVERIFY(toolbar->rect().contains(button->geometry()));
            const auto style = qobject_cast<QToolButton *>(button)->toolButtonStyle();
            everyLabel = everyLabel && style == Qt::ToolButtonTextBesideIcon;
            QVERIFY(!button->accessibleName().isEmpty()
                || !qobject_cast<QToolButton *>(button)->text().isEmpty());
        }
        QCOMPARE(everyLabel, labels);
    }
};

LIRABEL_TEST(ReaderToolbarTests);
#include "tst_ReaderToolbar.moc"
