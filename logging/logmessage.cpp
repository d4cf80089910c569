#include "logging/logmessage.h"
