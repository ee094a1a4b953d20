#pragma once

// Queuing a parameter write of a page.

#include "engine/cq8.h"

// As CQ8::WriteParam; while another write runs, the new one queues behind it without
// interrupting it, so that neither value is lost.
BOOL gQueueParamWrite(CQ8& q8, PageHandle page, int number, const EditValues& values);
