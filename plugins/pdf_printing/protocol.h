// Protocol of the PDF printing and sharing service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::pdf_printing {

inline constexpr const char* kRegistrarName = "PdfPrintingPlugin";
inline constexpr const char* kChannel = "vornix/pdf_printing";

}  // namespace plugins::pdf_printing
