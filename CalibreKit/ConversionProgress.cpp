/*
 * Sorts a status payload into one outcome: a running job wins whatever its other fields say, and a
 * finished one marked ok but lacking a format counts as failed.
 */
#include "CalibreKit/ConversionProgress.h"

namespace CalibreKit {

ConversionProgress ConversionProgress::fromPayload(const ConversionStatusPayload &payload)
{
    if (payload.running)
        return {Running{payload.percent.value_or(0), payload.msg.value_or(QString())}};
    if (payload.ok.value_or(false) && payload.fmt)
        return {Succeeded{payload.fmt->toUpper(), payload.size.value_or(0)}};
    return {Failed{payload.log.value_or(QString()), payload.traceback.value_or(QString()),
                   payload.wasAborted.value_or(false)}};
}

} // namespace CalibreKit
