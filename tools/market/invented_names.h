// Invented GBK names for the sample market's stocks and indexes: made of
// rare characters and an industry word, so that they read like company
// names without being those of real companies.
#pragma once

#include <set>
#include <string>

#include "tools/market/sample_random.h"

// A new stock name (GBK, 8 bytes) not in `taken`, which it is added to.
std::string invent_stock_name(sample_random& random, std::set<std::string>* taken);

// The name of the sample market's index number `i` (0, 1, 2; GBK).
std::string index_name(int i);
