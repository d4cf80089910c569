#pragma once

#include "platform/linux/files.h"
#include "platform/linux/modules.h"
#include "platform/linux/types.h"
