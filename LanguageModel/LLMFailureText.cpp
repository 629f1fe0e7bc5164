/*
 * Turns a caught failure into display text by rethrowing it, so that the first matching handler
 * picks the description.
 */
#include "LanguageModel/LLMFailureText.h"

#include "CalibreKit/CalibreError.h"
#include "CalibreKit/TransportError.h"
#include "LanguageModel/LLMError.h"

namespace LanguageModel {

QString failureText(const std::exception_ptr &error, const QString &fallback)
{
    // error must hold an exception: rethrowing a null pointer is undefined behaviour.
    try {
        std::rethrow_exception(error);
    } catch (const LLMError &e) {
        return e.errorDescription();
    } catch (const CalibreKit::CalibreError &e) {
        return e.localizedDescription();
    } catch (const CalibreKit::TransportError &e) {
        return e.localizedDescription();
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? fallback : text;
    } catch (...) {
    }
    // Reached only by exceptions not derived from std::exception.
    return fallback;
}

} // namespace LanguageModel
