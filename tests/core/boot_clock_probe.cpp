// Not a test: prints, in milliseconds, the time line's own monotonic clock
// (ServerTimeLine::Clocks::system()) and the system's CLOCK_MONOTONIC, which
// stops while the computer sleeps. tst_core runs it where the two differ.
#include "LirabelUI/core/ServerTimeLine.h"

#include <chrono>
#include <cstdio>

#include <time.h>

int main()
{
    using namespace std::chrono;
    const auto timeLine = ServerTimeLine::Clocks::system().steady().time_since_epoch();
    timespec monotonic {};
    ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
    const auto stopsAsleep = seconds(monotonic.tv_sec) + nanoseconds(monotonic.tv_nsec);
    std::printf("%lld %lld\n", static_cast<long long>(duration_cast<milliseconds>(timeLine).count()),
        static_cast<long long>(duration_cast<milliseconds>(stopsAsleep).count()));
    return 0;
}
