#pragma once

#include <exception>
#include <stop_token>

// Work running off the GUI thread takes a std::stop_token and checks it
// between steps. Cancellation is reported by throwing OperationCancelled, a
// type of its own that every catch lets through unchanged.
struct OperationCancelled : std::exception {
    const char *what() const noexcept override { return "operation cancelled"; }
};

// Throws OperationCancelled when a stop was requested.
inline void throwIfCancelled(const std::stop_token &token)
{
    if (token.stop_requested())
        throw OperationCancelled{};
}
