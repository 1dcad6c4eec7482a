// The bridge that needs Qt Pdf and Qt Print Support: printing and sharing PDF documents.
#include "engine/plugin_registry.h"
#include "host/bridge_module.h"
#include "plugins/pdf_printing/host/pdf_printing_plugin.h"
#include "plugins/pdf_printing/protocol.h"

VORNIX_BRIDGE_MODULE_ENTRY(const bridge_module::Host& host) {
    if (auto* registrar = host.registrarFor(plugins::pdf_printing::kRegistrarName))
        plugins::pdf_printing::PdfPrintingPlugin::registerWithRegistrar(registrar);
}
