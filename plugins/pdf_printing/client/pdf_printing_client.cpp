/*
 * Supplies a fresh method channel to the PDF printing host, on the application messenger, on each
 * call.
 */
#include "plugins/pdf_printing/client/pdf_printing_client.h"

#include "plugins/pdf_printing/protocol.h"

namespace plugins::pdf_printing {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::pdf_printing
