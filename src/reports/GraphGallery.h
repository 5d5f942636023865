#pragma once
// A gallery of graphs drawn from simulated series, to look at what the graph engine draws: every
// axis kind, few and many samples, gaps, limit lines, scatter points, many traces and shortened key
// texts. Used by `qvs-cli graph-test` and the tests.

#include <functional>
#include <string>

#include "core/FormatSettings.h"
#include "reports/ReportPage.h"

namespace qvs {

// Draws the gallery, two graphs a page, inside the page's margins. progress (may be empty) gets
// the number of each graph begun and the total.
void DrawGraphGallery(TReportPage& page, const TFormatSettings& formats,
                      const std::function<void(int graph, int total)>& progress = {});

// The number of graphs DrawGraphGallery draws.
int GraphGalleryCount();

}  // namespace qvs
