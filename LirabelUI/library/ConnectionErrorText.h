#pragma once

#include <QString>

#include <exception>

// The French text shown for an error of the Calibre client (refused
// credentials, unreachable server, missing API...) or of anything else.
// ConnectionStore::errorMessage is this function; the catalogue and the book
// preparation use it too.
QString connectionErrorText(const std::exception_ptr &error);
QString connectionErrorText(const std::exception &error);
