#include "pages/plain/param_write.h"

BOOL gQueueParamWrite(CQ8& q8, PageHandle page, int number, const EditValues& values) {
  const int running = q8.m_ProcessType.load();
  const bool writing = running == ProcessType::kWriteParam || running == ProcessType::kWriteParamList;
  if (writing) {
    // An interrupt would end the running write between its requests: its value would never
    // reach the meter, and nothing would tell the user.
    q8.AddProcess(ProcessRequest::WriteParam(number, values), page, InterruptType::kNoInterrupt);
    return TRUE;
  }
  return q8.WriteParam(page, number, values);
}
