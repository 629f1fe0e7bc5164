#include "LirabelUI/library/ServerCall.h"

#include "LirabelPlatform/concurrency/Cancellation.h"

bool isCancellation(const std::exception_ptr &error)
{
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
