#pragma once

#include <QString>

#include <exception>
#include <string>

namespace CalibreKit {

// A wire model that does not decode; the endpoint turns it into
// CalibreError::decoding with its path in front.
class WireDecodingError : public std::exception
{
public:
    explicit WireDecodingError(const QString &description)
        : m_description(description), m_what(description.toStdString())
    {
    }

    // What failed to decode, and why.
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_description;
    std::string m_what;
};

} // namespace CalibreKit
