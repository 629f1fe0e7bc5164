#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace CalibreKit {

// One HTTP reply of any status. Header names are lower-cased; a field that
// came several times holds its values joined with ", ".
struct HTTPResponse
{
    int status = 0;
    QMap<QString, QString> headers;
    QByteArray body;

    // True for a status from 200 to 299.
    bool isSuccess() const { return status >= 200 && status <= 299; }

    friend bool operator==(const HTTPResponse &, const HTTPResponse &) = default;
};

} // namespace CalibreKit
