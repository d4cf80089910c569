#include "platform/thread.h"
