#include "tests/support/TestRegistry.h"

#include <QtTest>

// Stands for a test whose tool is missing: run by hand it skips; under CTest
// (LIRABEL_FAIL_ON_SKIP=1) the shared main turns the skip into a failed run.
class SkipUnderTheTestCommandTests : public QObject
{
    Q_OBJECT
private slots:
    void passes() { QVERIFY(true); }
    void skipsWhenSomethingIsMissing() { QSKIP("stands for a tool the setup failed to install"); }
};
LIRABEL_TEST(SkipUnderTheTestCommandTests);

#include "tst_SkipUnderTheTestCommand.moc"
