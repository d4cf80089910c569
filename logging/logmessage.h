#pragma once

#include "kestrum/logging.h"
