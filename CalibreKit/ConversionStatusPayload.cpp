/*
 * Converts a job status between JSON and a struct whose optional fields record whether a key was
 * there. Reading goes through the Wire helpers, and writing emits just the fields that hold a
 * value, so an absent "ok" stays distinct from a false one on the way back.
 */
#include "CalibreKit/ConversionStatusPayload.h"

#include "CalibreKit/WireFields.h"

namespace CalibreKit {

ConversionStatusPayload ConversionStatusPayload::fromJson(const QJsonObject &object)
{
    ConversionStatusPayload payload;
    // The one key read as required; the others may be missing, since a running job and a finished
    // one need not report the same things.
    payload.running = Wire::requiredBool(object, QStringLiteral("running"));
    payload.percent = Wire::optionalDouble(object, QStringLiteral("percent"));
    payload.msg = Wire::optionalString(object, QStringLiteral("msg"));
    payload.ok = Wire::optionalBool(object, QStringLiteral("ok"));
    payload.traceback = Wire::optionalString(object, QStringLiteral("traceback"));
    payload.log = Wire::optionalString(object, QStringLiteral("log"));
    payload.size = Wire::optionalInteger(object, QStringLiteral("size"));
    payload.fmt = Wire::optionalString(object, QStringLiteral("fmt"));
    payload.wasAborted = Wire::optionalBool(object, QStringLiteral("was_aborted"));
    return payload;
}

QJsonObject ConversionStatusPayload::toJson() const
{
    // "running" is written even when false, because fromJson refuses an object without it.
    QJsonObject object{{QStringLiteral("running"), running}};
    if (percent)
        object.insert(QStringLiteral("percent"), *percent);
    if (msg)
        object.insert(QStringLiteral("msg"), *msg);
    if (ok)
        object.insert(QStringLiteral("ok"), *ok);
    if (traceback)
        object.insert(QStringLiteral("traceback"), *traceback);
    if (log)
        object.insert(QStringLiteral("log"), *log);
    if (size)
        object.insert(QStringLiteral("size"), *size);
    if (fmt)
        object.insert(QStringLiteral("fmt"), *fmt);
    if (wasAborted)
        object.insert(QStringLiteral("was_aborted"), *wasAborted);
    return object;
}

} // namespace CalibreKit
