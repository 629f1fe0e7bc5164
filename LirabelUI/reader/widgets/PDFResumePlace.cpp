/*
 * Picks the later of a book's two stored places, the reader's own and car mode's, by comparing
 * when each was updated.
 */
#include "LirabelUI/reader/widgets/PDFResumePlace.h"

#include "LirabelUI/core/ReadingLocationStore.h"
#include "LirabelUI/driving/DrivingItem.h"
#include "LirabelUI/reader/PDFLocator.h"

PDFResumePlace PDFResumePlace::of(const ReadingLocationStore &store, qint64 bookID, const QString &format)
{
    PDFResumePlace place;
    if (const auto own = store.storedPlace(bookID, format)) {
        place.location = own->location;
        place.replaced = own->replaced;
    }
    const auto car = store.location(bookID, DrivingItem::bookLocationFormat());
    // A car record whose locator gives no page, or a negative one, is passed over, so the own
    // place stands even when it is older.
    const auto carPage = car ? PDFLocator::page(car->locator) : std::nullopt;
    // On equal dates the reader's own record stays the place.
    if (carPage && *carPage >= 0 && (!place.location || car->updatedAt > place.location->updatedAt))
        place = PDFResumePlace { car, std::nullopt, true };
    return place;
}
