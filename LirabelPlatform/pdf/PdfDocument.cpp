#include "LirabelPlatform/pdf/PdfDocument.h"

#include "LirabelLocalization/L10n.h"
#include "LirabelPlatform/pdf/AppendedBytesDevice.h"
#include "LirabelPlatform/pdf/IncrementalFileWriter.h"
#include "LirabelPlatform/pdf/PageTextBuilder.h"
#include "LirabelPlatform/pdf/PdfDocumentLock.h"
#include "LirabelPlatform/pdf/PdfSourceDevice.h"
#include "LirabelPlatform/pdf/PopplerAnnotationInfo.h"

#include <poppler-annotation.h>
#include <poppler-qt6.h>

#include <QFileInfo>

#include <cmath>
#include <mutex>
#include <vector>

namespace {

struct CachedAnnotation {
    quint64 id = 0;
    std::unique_ptr<Poppler::Annotation> annotation;
};

struct PageState {
    std::unique_ptr<Poppler::Page> page;
    std::optional<std::vector<CachedAnnotation>> annotations;
};

bool isFinitePositive(double value) { return std::isfinite(value) && value > 0; }

// poppler reports damaged files on the debug channel; the caller gets a null
// document instead, and the application writes no log of its own.
void silencePoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant()); });
}

} // namespace

// What a save writes after the original bytes it keeps.
struct PdfUpdate {
    qint64 keptLength = 0;
    QByteArray appended;
};

struct PdfDocument::Private {
    // Renders give way to every other caller (PdfDocumentLock).
    mutable PdfDocumentLock lock;
    // One save at a time, so the last one asked writes the latest changes;
    // renders and edits never wait on it, only on the short part under the lock.
    std::mutex saveMutex;
    std::function<void()> beforeWrite;
    QString path;
    std::unique_ptr<PdfSourceDevice> file;
    std::unique_ptr<Poppler::Document> document;
    // Fixed at open, so the GUI thread reads it without waiting for a render.
    int pageCount = 0;
    mutable std::vector<PageState> pages;
    // Built texts have their own lock: the GUI thread reads them for
    // selection and marks while a worker holds the document to render.
    mutable std::mutex textMutex;
    mutable std::vector<std::optional<PageText>> texts;
    // What each page's annotations are, as last described: read under their
    // own lock, so the GUI thread never waits for the document to ask again.
    mutable std::mutex describedMutex;
    mutable std::vector<std::optional<QList<PdfAnnotation>>> described;
    mutable quint64 nextAnnotationID = 1;
    bool changed = false;
    quint64 changeCount = 0; // which changes a finished save wrote

    void markChanged()
    {
        changed = true;
        ++changeCount;
    }

    // Has poppler write the document's changes after the original bytes
    // (its incremental update). The original copy poppler would stream
    // through itself is skipped; should that ever not happen, the whole file
    // is written in memory instead, so the result is right either way.
    std::optional<PdfUpdate> writeUpdate(QString *error) const
    {
        auto converter = document->pdfConverter();
        converter->setPDFOptions(Poppler::PDFConverter::WithChanges);
        // Offsets in the update count from the header; the bytes before it
        // stay in the file as they were.
        AppendedBytesDevice tail(file->openedSize() - file->headerOffset());
        tail.open();
        converter->setOutputDevice(&tail);
        file->setOriginalCopyHidden(true);
        const bool converted = converter->convert();
        file->setOriginalCopyHidden(false);
        if (converted && file->originalCopyWasSkipped())
            return PdfUpdate { file->openedSize(), tail.bytes() };
        AppendedBytesDevice whole(0);
        whole.open();
        converter->setOutputDevice(&whole);
        if (converter->convert())
            return PdfUpdate { 0, whole.bytes() };
        if (error)
            *error = L10n::string(
                QStringLiteral("poppler n'a pas pu écrire les changements du PDF (erreur %1$lld)"),
                int(converter->lastError()));
        return std::nullopt;
    }

    // Draws under the lock; with stop, poppler asks it between drawing steps
    // whether to give up (what it drew then is thrown away).
    QImage renderLocked(int index, double dpi, const QRect &rect, bool withAnnotations,
        const PdfDocumentLock::StopCheck *stop) const
    {
        Poppler::Page *shown = page(index);
        if (!shown)
            return QImage();
        document->setRenderHint(Poppler::Document::HideAnnotations, !withAnnotations);
        const QRect area = rect.isValid() ? rect : QRect(-1, -1, -1, -1);
        const auto shouldStop = [](const QVariant &check) {
            return (*reinterpret_cast<const PdfDocumentLock::StopCheck *>(check.value<quintptr>()))();
        };
        QImage image = stop ? shown->renderToImage(dpi, dpi, area.x(), area.y(), area.width(), area.height(),
                           Poppler::Page::Rotate0, nullptr, nullptr, shouldStop,
                           QVariant::fromValue(reinterpret_cast<quintptr>(stop)))
                            : shown->renderToImage(dpi, dpi, area.x(), area.y(), area.width(), area.height());
        document->setRenderHint(Poppler::Document::HideAnnotations, false);
        return image;
    }

    Poppler::Page *page(int index) const
    {
        if (index < 0 || index >= int(pages.size()))
            return nullptr;
        PageState &state = pages[size_t(index)];
        if (!state.page)
            state.page = document->page(index);
        return state.page.get();
    }

    // poppler hands out a new wrapper on every call, and removing needs the
    // only one, so each page keeps one list of wrappers with our own ids.
    std::vector<CachedAnnotation> *annotationCache(int index) const
    {
        Poppler::Page *p = page(index);
        if (!p)
            return nullptr;
        PageState &state = pages[size_t(index)];
        if (!state.annotations) {
            std::vector<CachedAnnotation> list;
            for (auto &annotation : p->annotations())
                list.push_back({nextAnnotationID++, std::move(annotation)});
            state.annotations = std::move(list);
        }
        return &*state.annotations;
    }

    // Re-reads a page's wrappers after an add or remove. The page keeps its
    // order, so ids carry over by position: keptIDs are the ids of the
    // annotations still there, and anything beyond them is new.
    void reloadAnnotations(int index, const std::vector<quint64> &keptIDs) const
    {
        PageState &state = pages[size_t(index)];
        std::vector<CachedAnnotation> list;
        auto fresh = state.page->annotations();
        const bool aligned = fresh.size() >= keptIDs.size();
        for (size_t i = 0; i < fresh.size(); ++i) {
            const quint64 id = aligned && i < keptIDs.size() ? keptIDs[i] : nextAnnotationID++;
            list.push_back({id, std::move(fresh[i])});
        }
        state.annotations.reset();
        state.annotations = std::move(list);
    }

    // Describes a page's annotations as they are now (under the lock) and
    // keeps the description for readers that do not take the lock.
    QList<PdfAnnotation> describe(int index) const
    {
        auto *cache = annotationCache(index);
        if (!cache)
            return {};
        const QSizeF size = pages[size_t(index)].page->pageSizeF();
        QList<PdfAnnotation> result;
        for (const auto &entry : *cache)
            result.append(PopplerAnnotationInfo::describe(*entry.annotation, entry.id, index, size));
        std::lock_guard lock(describedMutex);
        described[size_t(index)] = result;
        return result;
    }

    CachedAnnotation *find(int index, quint64 id) const
    {
        auto *cache = annotationCache(index);
        if (!cache)
            return nullptr;
        for (auto &entry : *cache) {
            if (entry.id == id)
                return &entry;
        }
        return nullptr;
    }
};

PdfDocument::PdfDocument() : d(std::make_unique<Private>()) {}

PdfDocument::~PdfDocument()
{
    // Wrappers must go before the document they point into.
    if (d) {
        const PdfDocumentLock::Ahead lock(d->lock);
        d->pages.clear();
        d->document.reset();
    }
}

std::unique_ptr<PdfDocument> PdfDocument::open(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    silencePoppler();
    auto file = std::make_unique<PdfSourceDevice>(path);
    if (!file->open())
        return nullptr;
    auto document = Poppler::Document::load(file.get());
    if (!document || document->isLocked())
        return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    std::unique_ptr<PdfDocument> result(new PdfDocument());
    result->d->path = QFileInfo(path).absoluteFilePath();
    result->d->pageCount = std::max(0, document->numPages());
    result->d->pages.resize(size_t(result->d->pageCount));
    result->d->texts.resize(result->d->pages.size());
    result->d->described.resize(result->d->pages.size());
    result->d->document = std::move(document);
    result->d->file = std::move(file);
    return result;
}

QString PdfDocument::filePath() const
{
    return d->path;
}

int PdfDocument::pageCount() const
{
    return d->pageCount;
}

QString PdfDocument::title() const
{
    const PdfDocumentLock::Ahead lock(d->lock);
    return d->document->info(QStringLiteral("Title")).trimmed();
}

QString PdfDocument::author() const
{
    const PdfDocumentLock::Ahead lock(d->lock);
    return d->document->info(QStringLiteral("Author")).trimmed();
}

QSizeF PdfDocument::pageSize(int index) const
{
    const PdfDocumentLock::Ahead lock(d->lock);
    Poppler::Page *page = d->page(index);
    return page ? page->pageSizeF() : QSizeF();
}

QImage PdfDocument::render(
    int index, double dpi, const QRect &rect, bool withAnnotations, std::stop_token abandon) const
{
    if (!isFinitePositive(dpi))
        return QImage();
    return d->lock.render(
        [&](const PdfDocumentLock::StopCheck &stop) {
            return d->renderLocked(index, dpi, rect, withAnnotations, &stop);
        },
        std::move(abandon), index);
}

QImage PdfDocument::renderToFit(int index, const QSize &size) const
{
    const QSizeF points = pageSize(index);
    if (points.isEmpty() || size.isEmpty())
        return QImage();
    const double dpi = 72.0 * std::min(size.width() / points.width(), size.height() / points.height());
    return render(index, dpi);
}

QString PdfDocument::text(int index) const
{
    return pageText(index).text;
}

PageText PdfDocument::pageText(int index) const
{
    // The page count never changes, so texts can be indexed without the document lock.
    if (index < 0 || index >= int(d->texts.size()))
        return PageText();
    {
        std::lock_guard lock(d->textMutex);
        if (const auto &text = d->texts[size_t(index)])
            return *text;
    }
    PageText built;
    {
        const PdfDocumentLock::Ahead lock(d->lock);
        Poppler::Page *page = d->page(index);
        if (!page)
            return PageText();
        built = PageTextBuilder::build(*page);
    }
    std::lock_guard lock(d->textMutex);
    auto &text = d->texts[size_t(index)];
    if (!text)
        text = std::move(built);
    return *text;
}

bool PdfDocument::hasPageText(int index) const
{
    if (index < 0 || index >= int(d->texts.size()))
        return false;
    std::lock_guard lock(d->textMutex);
    return d->texts[size_t(index)].has_value();
}

QList<PdfAnnotation> PdfDocument::annotations(int index) const
{
    if (index < 0 || index >= int(d->described.size()))
        return {};
    {
        std::lock_guard lock(d->describedMutex);
        if (const auto &described = d->described[size_t(index)])
            return *described;
    }
    const PdfDocumentLock::Ahead lock(d->lock);
    return d->describe(index);
}

std::optional<PdfAnnotation> PdfDocument::addHighlight(int index, const PdfHighlight &highlight)
{
    const PdfDocumentLock::Ahead lock(d->lock);
    auto *cache = d->annotationCache(index);
    if (!cache)
        return std::nullopt;
    Poppler::Page *page = d->page(index);
    const QSizeF size = page->pageSizeF();
    const QRectF bounds = highlight.bounds.normalized();
    if (size.isEmpty() || bounds.isEmpty())
        return std::nullopt;
    const QRectF unit(bounds.x() / size.width(), bounds.y() / size.height(), bounds.width() / size.width(),
                      bounds.height() / size.height());

    Poppler::HighlightAnnotation annotation;
    annotation.setHighlightType(Poppler::HighlightAnnotation::Highlight);
    annotation.setBoundary(unit);
    // Without quads no viewer draws a highlight.
    Poppler::HighlightAnnotation::Quad quad;
    quad.points[0] = unit.topLeft();
    quad.points[1] = unit.topRight();
    quad.points[2] = unit.bottomRight();
    quad.points[3] = unit.bottomLeft();
    quad.capStart = false;
    quad.capEnd = false;
    quad.feather = 0;
    annotation.setHighlightQuads({quad});
    Poppler::Annotation::Style style = annotation.style();
    QColor opaque = highlight.color;
    opaque.setAlphaF(1.0f);
    style.setColor(opaque);
    style.setOpacity(highlight.color.isValid() ? highlight.color.alphaF() : 1.0);
    annotation.setStyle(style);
    if (!highlight.contents.isEmpty())
        annotation.setContents(highlight.contents);
    annotation.setUniqueName(highlight.name);

    std::vector<quint64> kept;
    for (const auto &entry : *cache)
        kept.push_back(entry.id);
    page->addAnnotation(&annotation);
    d->reloadAnnotations(index, kept);
    d->markChanged();
    const QList<PdfAnnotation> described = d->describe(index);
    if (described.size() <= qsizetype(kept.size()))
        return std::nullopt;
    return described.back();
}

bool PdfDocument::removeAnnotation(int index, quint64 annotationID)
{
    const PdfDocumentLock::Ahead lock(d->lock);
    auto *cache = d->annotationCache(index);
    if (!cache)
        return false;
    std::vector<quint64> kept;
    Poppler::Annotation *target = nullptr;
    for (auto &entry : *cache) {
        if (entry.id == annotationID)
            target = entry.annotation.release(); // poppler destroys the wrapper it removes
        else
            kept.push_back(entry.id);
    }
    if (!target)
        return false;
    d->page(index)->removeAnnotation(target);
    d->reloadAnnotations(index, kept);
    d->markChanged();
    d->describe(index);
    return true;
}

bool PdfDocument::setShouldDisplay(int index, quint64 annotationID, bool display)
{
    const PdfDocumentLock::Ahead lock(d->lock);
    CachedAnnotation *entry = d->find(index, annotationID);
    if (!entry)
        return false;
    const Poppler::Annotation::Flags flags = entry->annotation->flags();
    const bool hidden = flags & Poppler::Annotation::Hidden;
    if (hidden == !display)
        return true;
    entry->annotation->setFlags(display ? (flags & ~Poppler::Annotation::Flags(Poppler::Annotation::Hidden))
                                        : (flags | Poppler::Annotation::Hidden));
    d->markChanged();
    d->describe(index);
    return true;
}

bool PdfDocument::annotationCovers(int index, quint64 annotationID, QPointF point) const
{
    const PdfDocumentLock::Ahead lock(d->lock);
    auto *cache = d->annotationCache(index);
    CachedAnnotation *target = d->find(index, annotationID);
    if (!cache || !target)
        return false;
    // Draw the 7 by 7 points around the point once with this annotation alone
    // and once without any; a stroke is where they differ.
    std::vector<std::pair<Poppler::Annotation *, Poppler::Annotation::Flags>> others;
    for (auto &entry : *cache) {
        if (&entry == target || (entry.annotation->flags() & Poppler::Annotation::Hidden))
            continue;
        others.push_back({entry.annotation.get(), entry.annotation->flags()});
        entry.annotation->setFlags(entry.annotation->flags() | Poppler::Annotation::Hidden);
    }
    const Poppler::Annotation::Flags targetFlags = target->annotation->flags();
    target->annotation->setFlags(targetFlags & ~Poppler::Annotation::Flags(Poppler::Annotation::Hidden));
    const QRect area(int(std::floor(point.x() - 3.5)), int(std::floor(point.y() - 3.5)), 7, 7);
    const QImage with
        = d->renderLocked(index, 72.0, area, true, nullptr).convertToFormat(QImage::Format_ARGB32);
    const QImage without
        = d->renderLocked(index, 72.0, area, false, nullptr).convertToFormat(QImage::Format_ARGB32);
    target->annotation->setFlags(targetFlags);
    for (auto &[annotation, flags] : others)
        annotation->setFlags(flags);
    if (with.isNull() || without.isNull() || with.size() != without.size())
        return false;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 16 || std::abs(qGreen(a) - qGreen(b)) > 16
                || std::abs(qBlue(a) - qBlue(b)) > 16)
                return true;
        }
    }
    return false;
}

bool PdfDocument::hasUnsavedChanges() const
{
    const PdfDocumentLock::Ahead lock(d->lock);
    return d->changed;
}

bool PdfDocument::save(const QList<DisplayFlag> &fileFlags, QString *error)
{
    std::lock_guard saving(d->saveMutex);
    std::optional<PdfUpdate> update;
    quint64 written = 0;
    {
        const PdfDocumentLock::Ahead lock(d->lock);
        std::vector<std::pair<Poppler::Annotation *, Poppler::Annotation::Flags>> shown;
        for (const DisplayFlag &flag : fileFlags) {
            CachedAnnotation *entry = d->find(flag.page, flag.annotationID);
            if (!entry)
                continue;
            const Poppler::Annotation::Flags flags = entry->annotation->flags();
            shown.push_back({ entry->annotation.get(), flags });
            entry->annotation->setFlags(flag.display
                    ? (flags & ~Poppler::Annotation::Flags(Poppler::Annotation::Hidden))
                    : (flags | Poppler::Annotation::Hidden));
        }
        update = d->writeUpdate(error);
        for (auto &[annotation, flags] : shown)
            annotation->setFlags(flags);
        written = d->changeCount;
    }
    if (!update)
        return false;
    if (d->beforeWrite)
        d->beforeWrite();
    // Only the original's descriptor and bytes of our own are used here, so
    // renders and edits go on while the file is written and flushed.
    const IncrementalFileWriter::Source original { d->file->descriptor(), update->keptLength };
    if (!IncrementalFileWriter::write(d->path, original, update->appended, error))
        return false;
    const PdfDocumentLock::Ahead lock(d->lock);
    if (d->changeCount == written)
        d->changed = false;
    return true;
}

bool PdfDocument::save(QString *error)
{
    return save({}, error);
}

void PdfDocument::setBeforeWriteForTesting(std::function<void()> hook)
{
    std::lock_guard saving(d->saveMutex);
    d->beforeWrite = std::move(hook);
}

void PdfDocument::setRenderStepForTesting(
    std::function<void(int page, const std::function<bool()> &wanted)> hook)
{
    d->lock.setStepHookForTesting(std::move(hook));
}
