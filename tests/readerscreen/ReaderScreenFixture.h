/*
 * Holds what a reader needs for one test: a book file on disk, the stores and services it works
 * with, and the reader itself once open() has built it. The constructor writes the given bytes,
 * savePage() may then store a starting page, and open() hands the stores over as they stand at
 * that moment, so whatever a test swaps or saves beforehand must come first. Fake narrators take
 * the place of real ones, and what they are given is recorded in the fixture. numberedBook() makes
 * PDFs whose text tells which page it came from.
 */
#pragma once

#include "LirabelPlatform/translation/FakeOnDeviceTranslator.h"
#include "LirabelUI/core/AppSettings.h"
#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/core/ServerCapabilities.h"
#include "LirabelUI/reader/PDFMarkupStore.h"
#include "LirabelUI/reader/widgets/ReaderListening.h"
#include "LirabelUI/reader/widgets/ReaderView.h"
#include "LirabelUI/translation/SentenceTranslator.h"
#include "LirabelUI/translation/TranslationCache.h"
#include "tests/pdf/TestPdfs.h"
#include "tests/readernarration/FakeNarrator.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <memory>

// A reader screen over a file of its own, with real stores in a throw-away
// folder, an on-device translator that answers by script and narrators that
// speak when told to.
struct ReaderScreenFixture {
    // Declared first because the stores below take their paths from it. Members are destroyed in
    // reverse order, so it also outlives them.
    TestEnvironment env;
    std::unique_ptr<ReadingLocationStore> locations
        = std::make_unique<ReadingLocationStore>(ServerCapabilities {}, std::nullopt, env.path("Positions"));
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(
        std::make_unique<QSettings>(env.path("defaults.ini"), QSettings::IniFormat));
    std::shared_ptr<TranslationCache> cache
        = std::make_shared<TranslationCache>(env.path("translations.json"));
    std::shared_ptr<FakeOnDeviceTranslator> onDevice = std::make_shared<FakeOnDeviceTranslator>();
    std::unique_ptr<SentenceTranslator> translator
        = std::make_unique<SentenceTranslator>(cache, QStringLiteral("en"), onDevice);
    std::unique_ptr<PDFMarkupStore> markup = std::make_unique<PDFMarkupStore>(env.path("Markup"));
    ReadableFile file;
    // Declared after the stores it borrows as raw pointers, so it is destroyed before them.
    std::unique_ptr<ReaderView> reader;
    QList<QList<NarrationSegment>> spoken; // every list handed to a narrator

    ReaderScreenFixture(
        const QString &format, const QByteArray &bytes, const QString &name = QStringLiteral("book.pdf"))
    {
        file = { 9, QUrl::fromLocalFile(env.path(name)), format, QStringLiteral("Livre d'essai") };
        // The name may hold a folder, as in "books/book.pdf", so that folder has to exist before
        // the file is written.
        QDir().mkpath(QFileInfo(file.path()).path());
        TestPdfs::writeFile(file.path(), bytes);
    }

    ReaderServices services()
    {
        // Driving, digests and usage stay unset here; a test that needs them adds them to the
        // returned copy.
        ReaderServices s;
        s.locations = locations.get();
        s.settings = settings.get();
        s.translator = translator.get();
        s.translationCache = cache;
        s.onDeviceTranslator = onDevice;
        s.markup = markup.get();
        return s;
    }

    void open()
    {
        reader = std::make_unique<ReaderView>(file, services());
        reader->listening()->setNarratorFactory(
            [this](const QList<NarrationSegment> &segments, const QString &) {
                // One list is added for each narrator made, so the size of spoken also counts how
                // often narration was started afresh.
                spoken << segments;
                return std::make_unique<FakeNarrator>(segments);
            });
        reader->resize(1280, 800);
        reader->show();
        QVERIFY(QTest::qWaitForWindowExposed(reader.get()));
    }

    void savePage(int page)
    {
        // Pages count from 0 and are stored as text: savePage(4) makes the reader open on the
        // fifth page.
        locations->save(
            { QString::number(page), 0.0, QDateTime::currentDateTimeUtc() }, file.bookID, file.format);
    }
};

// Pages of three numbered sentences each, one per line.
inline QByteArray numberedBook(int count)
{
    // numberedBook(10) holds 30 sentences, from "Page 0 opens here." to the "And it closes now."
    // of page 9.
    QList<TestPdfs::RawPage> pages;
    for (int i = 0; i < count; ++i)
        pages.append({ { QStringLiteral("Page %1 opens here.").arg(i),
                           QStringLiteral("Then the middle line."), QStringLiteral("And it closes now.") },
            {} });
    return TestPdfs::rawPdf(pages);
}
