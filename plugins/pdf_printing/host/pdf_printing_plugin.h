// Host side of PDF printing and sharing: QPrintDialog and QPrinter (pages rendered with QtPdf), and
// the share sheet with the document written to a temporary file.
#pragma once

#include "plugins/share_sheet/host/share_sheet_dialog.h"

#include <functional>

class QPrinter;
class QWidget;

namespace engine {
class PluginRegistrar;
}

namespace plugins::pdf_printing {

class PdfPrintingPlugin {
public:
    // Lets the user set up `printer` for a document of `pageCount` pages; `done(true)` to print.
    using PrinterChooser =
        std::function<void(QPrinter* printer, int pageCount, QWidget* parent, std::function<void(bool)> done)>;

    // The print dialog, and the desktop's opener for the share sheet.
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
    // Tests choose the printer set-up and record what the share sheet opens.
    static void registerWithRegistrar(engine::PluginRegistrar* registrar, PrinterChooser chooser,
                                      share_sheet::ShareSheetDialog::Opener opener);
    // QPrintDialog, window-modal.
    static PrinterChooser printDialog();
    // Removes the shared documents that were kept for another application; runs when the program ends.
    static void removeSharedDocuments();
};

}  // namespace plugins::pdf_printing
