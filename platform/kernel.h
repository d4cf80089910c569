// Events, semaphores, threads, waits, message queues, clocks, modules and files, under their
// Windows names and with their Windows contracts. On Windows they are the system's own.
#pragma once

#ifdef _WIN32
#include "platform/windows/kernel.h"
#else
#include "platform/linux/kernel.h"
#endif
