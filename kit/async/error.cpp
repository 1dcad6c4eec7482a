/*
 * Reads any caught exception into an Error: empty for null, the carried Error for ErrorException,
 * what() as message for std::exception, else a fixed unknown one.
 */
#include "kit/async/error.h"

namespace kit {

ErrorException::ErrorException(Error error) : _error(std::move(error)), _what(_error.text().toUtf8()) {}

Error Error::from(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const ErrorException& e) {
        return e.error();
    } catch (const std::exception& e) {
        return {QString(), QString::fromUtf8(e.what())};
    } catch (...) {
        return {QStringLiteral("unknown"), QStringLiteral("Unknown error")};
    }
}

}  // namespace kit
