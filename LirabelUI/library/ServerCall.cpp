/*
 * Sorts cancellations from real failures by rethrowing the stored exception and catching it by
 * type.
 */
#include "LirabelUI/library/ServerCall.h"

#include "CalibreKit/TransportError.h"
#include "LirabelPlatform/concurrency/Cancellation.h"

bool isCancellation(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined, so null is answered first.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const OperationCancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

std::exception_ptr cancellationAware(std::exception_ptr error, const std::stop_token &stop)
{
    // Without a stop request, a transport failure is a real one and passes unchanged.
    if (!error || !stop.stop_requested())
        return error;
    try {
        std::rethrow_exception(error);
    } catch (const CalibreKit::TransportError &) {
        return std::make_exception_ptr(OperationCancelled{});
    } catch (...) {
        return error;
    }
}
