#pragma once

#include "platform/linux/types.h"
