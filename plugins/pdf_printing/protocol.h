// Protocol of PDF printing and sharing. Generic on purpose: the application's PDF builder hands over
// finished bytes with a file name and a job name; everything about paper and printers stays here.
//
//   printingInfo null                               -> {canPrint: bool, canShare: bool, printers: [names]}
//   printPdf     {bytes, name, jobName?}            -> bool: true once sent to the printer, false when cancelled
//   sharePdf     {bytes, name, subject?, text?}     -> string: the share sheet's action ("saved", "copied",
//                                                      "opened", "emailed", "printed", "dismissed"); the
//                                                      sheet offers Print as printPdf does
// `name` is the file name the document is shared or printed under (".pdf" is added when missing).
// Errors: "invalid-argument", "invalid-pdf" (bytes that are not a PDF document), "print-failed", "io-error".
#pragma once

#include <QLatin1String>

namespace plugins::pdf_printing {

inline constexpr const char* kRegistrarName = "PdfPrintingPlugin";
inline constexpr const char* kChannel = "vornix/pdf_printing";

inline constexpr QLatin1String kPrintingInfo{"printingInfo"};
inline constexpr QLatin1String kPrintPdf{"printPdf"};
inline constexpr QLatin1String kSharePdf{"sharePdf"};

inline constexpr QLatin1String kBytesArg{"bytes"};
inline constexpr QLatin1String kNameArg{"name"};
inline constexpr QLatin1String kJobNameArg{"jobName"};
inline constexpr QLatin1String kSubjectArg{"subject"};
inline constexpr QLatin1String kTextArg{"text"};

inline constexpr QLatin1String kCanPrint{"canPrint"};
inline constexpr QLatin1String kCanShare{"canShare"};
inline constexpr QLatin1String kPrinters{"printers"};

inline constexpr QLatin1String kInvalidArgument{"invalid-argument"};
inline constexpr QLatin1String kInvalidPdf{"invalid-pdf"};
inline constexpr QLatin1String kPrintFailed{"print-failed"};
inline constexpr QLatin1String kIoError{"io-error"};

}  // namespace plugins::pdf_printing
