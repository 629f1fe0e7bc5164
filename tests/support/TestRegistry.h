#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Test classes register themselves so that one executable per folder runs
// them all: LIRABEL_TEST(MyTests) after the class definition.
namespace LirabelTest {
using Factory = std::function<std::unique_ptr<QObject>()>;
// file: the source that defines the class, so a run can select a file's classes.
int registerTest(const char *name, const char *file, Factory factory);
} // namespace LirabelTest

#define LIRABEL_TEST(Class)                                                                                  \
    static const int lirabelTestRegistration_##Class                                                         \
        = LirabelTest::registerTest(#Class, __FILE__, [] { return std::unique_ptr<QObject>(new Class); })
