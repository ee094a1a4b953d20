#include "pages/plain/param_write.h"

BOOL gQueueParamWrite(CQ8& q8, PageHandle page, int number, const EditValues& values) {
  // An interrupt would end a running write between its requests: its value would never reach
  // the meter, and nothing would tell the user. Whether one runs is the engine's to tell, under
  // its queue lock: the worker may take a write at any moment.
  q8.AddProcess(ProcessRequest::WriteParam(number, values), page, InterruptType::kPreemptUnlessWriting);
  return TRUE;
}
