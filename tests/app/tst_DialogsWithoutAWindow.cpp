#include "Lirabel/LirabelApplication.h"
#include "Lirabel/MainWindow.h"

#include "tests/app/AppTestSupport.h"
#include "tests/support/TestRegistry.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// A dialog behaves the same whether the main window exists or not (a
// dialog shown at start-up, before the window, or once it is gone): the
// behaviour every window shares comes with the application, not with its
// main window.
class DialogsWithoutAWindowTests : public QObject, public AppTestSupport::AppFixture
{
    Q_OBJECT

private slots:
    void init() { enterHome(); }
    void cleanup() { QVERIFY(leaveHome()); }

    // Return acts on the focused control as Space does, not on the dialog's default button.
    void returnPressesTheFocusedControl_data()
    {
        QTest::addColumn<bool>("withWindow");
        QTest::addColumn<bool>("checkBox");
        // Without the window first: a window made earlier in the process would hide the fault.
        QTest::newRow("tool button, no window") << false << false;
        QTest::newRow("check box, no window") << false << true;
        QTest::newRow("tool button, beside the window") << true << false;
        QTest::newRow("check box, beside the window") << true << true;
    }

    void returnPressesTheFocusedControl()
    {
        QFETCH(bool, withWindow);
        QFETCH(bool, checkBox);
        AppTestSupport::StartOptions options;
        startApplication(options);
        if (withWindow)
            QVERIFY(openWindow(options));

        QDialog dialog(withWindow ? window.get() : nullptr);
        auto *layout = new QHBoxLayout(&dialog);
        QAbstractButton *control = nullptr;
        if (checkBox) {
            control = new QCheckBox(QStringLiteral("Garder la page"), &dialog);
        } else {
            auto *tool = new QToolButton(&dialog);
            tool->setText(QStringLiteral("Ajouter"));
            control = tool;
        }
        auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        layout->addWidget(control);
        layout->addWidget(ok);
        QSignalSpy clicked(control, &QAbstractButton::clicked);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());

        QTest::keyClick(control, Qt::Key_Return);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(accepted.count(), 0);
        QVERIFY(dialog.isVisible());
        if (checkBox)
            QVERIFY(control->isChecked());
    }

    // A dialog that closes gives the keyboard back only when it had it: to
    // what opened it, or to the window under it once that control is gone;
    // closed while the user is in another window, it takes the keyboard
    // from no one.
    void aClosingDialogGivesBackTheKeyboardItHad_data()
    {
        QTest::addColumn<bool>("openerGone");
        QTest::addColumn<bool>("userElsewhere");
        QTest::newRow("to the control that opened it") << false << false;
        QTest::newRow("to its window, the control gone") << true << false;
        QTest::newRow("kept by the window the user went to") << false << true;
    }
    void aClosingDialogGivesBackTheKeyboardItHad()
    {
        QFETCH(bool, openerGone);
        QFETCH(bool, userElsewhere);
        AppTestSupport::StartOptions options;
        startApplication(options);
        QWidget under;
        auto *layout = new QHBoxLayout(&under);
        auto *first = new QPushButton(QStringLiteral("Premier"), &under);
        auto *opener = new QPushButton(QStringLiteral("Ouvrir"), &under);
        layout->addWidget(first);
        layout->addWidget(opener);
        QWidget elsewhere;
        under.show();
        elsewhere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&under));
        QVERIFY(AppTestSupport::activate(&under));
        opener->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), opener);

        QDialog dialog(&under);
        dialog.setWindowModality(Qt::WindowModal);
        new QPushButton(QStringLiteral("OK"), &dialog);
        dialog.open();
        QVERIFY(AppTestSupport::activate(&dialog));
        if (openerGone)
            delete opener;
        if (userElsewhere)
            QVERIFY(AppTestSupport::activate(&elsewhere));
        dialog.close();

        QWidget *expected = userElsewhere ? &elsewhere : &under;
        QTRY_COMPARE(QApplication::activeWindow(), expected);
        if (!userElsewhere)
            QCOMPARE(QApplication::focusWidget(), openerGone ? first : opener);
    }
};
LIRABEL_TEST(DialogsWithoutAWindowTests);

#include "tst_DialogsWithoutAWindow.moc"
