#pragma once
// The PDF renderer of the summary report file.

#include <string>

#include "reports/ReportPrinting.h"

namespace qvs {

// The report as the bytes of a PDF file: laid out once on a recording page for the page count (so
// "%Pages%" is the real total), then drawn by cairo with its fonts embedded. Throws EReportError
// when the document cannot be completed.
std::string RenderPDFReport(const TReportDecor& decor, const TReportBody& body);

}  // namespace qvs
