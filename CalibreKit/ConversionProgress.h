#pragma once

#include "CalibreKit/ConversionStatusPayload.h"

#include <QString>

#include <variant>

namespace CalibreKit {

// The outcome of one status poll of a conversion job.
struct ConversionProgress
{
    struct Running
    {
        double percent = 0;
        QString message;
        friend bool operator==(const Running &, const Running &) = default;
    };
    struct Succeeded
    {
        QString format; // upper-cased
        qint64 size = 0;
        friend bool operator==(const Succeeded &, const Succeeded &) = default;
    };
    struct Failed
    {
        QString log;
        QString traceback;
        bool wasAborted = false;
        friend bool operator==(const Failed &, const Failed &) = default;
    };

    std::variant<Running, Succeeded, Failed> state;

    // Reads a status: running first, then success with a format, else failure.
    static ConversionProgress fromPayload(const ConversionStatusPayload &payload);

    friend bool operator==(const ConversionProgress &, const ConversionProgress &) = default;
};

} // namespace CalibreKit
