#pragma once
// The graphs of the summary report, per quantity: the loggers' traces with the reference, the mean
// and the limits, and the separate graphs the project asks for.

#include "reports/SummaryLayout.h"

namespace qvs {

// Prints the graphs of one quantity from the layout's print position, starting new pages itself.
// A halt ends the graphs; what was drawn stays.
void PrintGraphs(TSummaryLayout& layout, bool temperature);

}  // namespace qvs
