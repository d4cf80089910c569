#pragma once

#include "platform/linux/clock.h"
#include "platform/linux/errors.h"
#include "platform/linux/files.h"
#include "platform/linux/messages.h"
#include "platform/linux/modules.h"
#include "platform/linux/socketcodes.h"
#include "platform/linux/sync.h"
#include "platform/linux/threads.h"
#include "platform/linux/types.h"
#include "platform/linux/unknown.h"
