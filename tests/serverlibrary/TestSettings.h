/*
 * Builds application settings on an INI file in the test's own environment, filled with a server
 * address and an account.
 */
#pragma once

#include "LirabelUI/core/AppSettings.h"
#include "tests/support/TestEnvironment.h"

#include <QSettings>

#include <memory>

// Settings over a throw-away defaults file inside env.
inline std::unique_ptr<AppSettings> makeTestSettings(const TestEnvironment &env, const QString &address,
                                                     const QString &user = {}, const QString &password = {})
{
    auto settings = std::make_unique<AppSettings>(
        std::make_unique<QSettings>(env.path("defaults.ini"), QSettings::IniFormat));
    settings->setServerURLText(address);
    settings->setUsername(user);
    // An empty password is not passed on, so setPassword() runs only for a real one.
    if (!password.isEmpty())
        settings->setPassword(password);
    return settings;
}
