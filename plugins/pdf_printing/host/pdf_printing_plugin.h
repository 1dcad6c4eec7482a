// Host side of the PDF printing and sharing service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::pdf_printing {

class PdfPrintingPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::pdf_printing
