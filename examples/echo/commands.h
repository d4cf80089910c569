// Both commands run until their work is done or bStop is set, and throw std::runtime_error when
// they cannot begin.
#pragma once

#include <atomic>

#include "host.h"
#include "options.h"

void Serve(Host& host, const Options& options, const std::atomic<bool>& bStop);

// True when every message came back intact.
bool Send(Host& host, const Options& options, const std::atomic<bool>& bStop);
