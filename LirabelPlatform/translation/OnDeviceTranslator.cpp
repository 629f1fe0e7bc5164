/*
 * Gives UnavailableTranslator's message whatever the pair; ApertiumTranslator overrides this with
 * its own.
 */
#include "LirabelPlatform/translation/OnDeviceTranslator.h"

#include "LirabelPlatform/translation/UnavailableTranslator.h"

QString OnDeviceTranslator::unsupportedMessage(const QString &, const QString &) const
{
    return UnavailableTranslator::message();
}
