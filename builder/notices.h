// The notices of a build that do not end it, on standard error, in scan
// order: each name defined again, and each name too long for the index.
#pragma once

#include <span>
#include <vector>

#include "index_format.h"
#include "record_order.h"
#include "scan_results.h"

// Writes the notices of what comes before place in scan order: the
// too-long names of found, and the redefinitions among the sorted records
// (in lists that are each in scan order).
void write_notices(std::span<const scan_results> found,
                   const std::vector<std::vector<redefinition>>& redefinitions,
                   std::span<const topic_record> sorted, const input_place& before);
