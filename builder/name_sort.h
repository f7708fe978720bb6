// Sorting topic records by name, the order of the index.
//
// Names are NUL-padded to their whole field, so byte i of the field is the
// name's byte i or 0 past its end: a radix sort on the field bytes orders
// the names byte-wise with every byte unsigned, a prefix first.
#pragma once

#include <span>

#include "index_format.h"

// Sorts records whose names are all different. A sorted input costs one
// pass, a nearly sorted one little more; recursion goes one level per name
// byte, never deeper than 32.
void sort_by_name(std::span<topic_record> records);
