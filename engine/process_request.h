#pragma once

// What the window asks of the worker: a process and the arguments it runs with. The arguments are
// taken when the request is made and travel in its queue entry, so two requests queued back to
// back each run with their own; each process that takes arguments is made by its own function,
// which asks for all of them.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/types.h"
#include "engine/device_data.h"
#include "engine/text_config.h"
#include "link/transmit_chanel.h"

// The processes the worker runs.
namespace ProcessType {
inline constexpr int kConnect = 1;
inline constexpr int kReadInfo = 2;
inline constexpr int kCurrent = 3;
inline constexpr int kKalibr = 4;
inline constexpr int kWriteParam = 5;
inline constexpr int kWriteParamList = 6;
inline constexpr int kReadFile = 7;
inline constexpr int kReadArchives = 8;
inline constexpr int kDisconnect = 9;
inline constexpr int kWritePreset = 11;
}  // namespace ProcessType

// The processes that run with arguments of their own: asked for by their number alone, they
// would run with none, and a write would send what it was never given.
bool gProcessTakesArguments(int processType);

// A write, of one parameter or block (5), a list (6) or a preset (11): cut short between its
// requests, it would leave a value unwritten with nothing to tell the user.
bool gIsWriteProcess(int processType);

// The values a write sends, in host order as the read image holds them: registers 0 to 1001 in
// the image, registers from 1002 up, which the image cannot hold, beside it. Only the block of the
// parameter written is sent; a register never set goes as 0.
struct EditValues {
  RegisterImage m_Image;
  std::map<WORD, WORD> m_High;

  void SetRegister(WORD reg, WORD value);
  WORD GetRegister(int reg) const;
  // count registers from first, two bytes each in host order.
  std::vector<BYTE> Block(int first, int count) const;
};

// The channels of a connection, the meter's and the pulse counter's, with their network addresses.
struct ConnectionChannels {
  BYTE netAddress = 0;
  ChannelSettings meter;
  BYTE counterAddress = 0;
  ChannelSettings counter;
};

// The arguments of one process; each process reads only its own.
struct ProcessArgs {
  // 1: the channels it connects over, set by the worker as the connect begins, when nothing else
  // uses them; none: the channels as they are.
  std::optional<ConnectionChannels> m_Channels;
  int m_ParamNumber = 0;  // 5: a row of the descriptor table, or the explicit block
  // The explicit block: written, then read back; the worker also reads the debug page's rows
  // through the read block.
  WORD m_WriteBlockAddress = 0;
  WORD m_WriteBlockCount = 0;
  WORD m_ReadBlockAddress = 0;
  WORD m_ReadBlockCount = 0;
  std::vector<int> m_ParamList;  // 6, in the order written
  EditValues m_EditImage;        // 5 and 6: what is written; 4 puts its results here
  int m_FileIndex = 0;           // 7: 0-based directory index
  RegistersPreset m_Preset;      // 11: its register address and hex text
  int m_FirstKalibrPoint = 0;    // 4
  int m_bAutoKalibr = 0;
};

struct ProcessRequest {
  int processType = 0;
  ProcessArgs args;

  // Process 1 over these channels.
  static ProcessRequest Connect(ConnectionChannels channels);
  // Process 5: one parameter of the descriptor table.
  static ProcessRequest WriteParam(int number, EditValues values);
  // Process 5 for an explicit register block, read back after the write.
  static ProcessRequest WriteBlock(WORD address, WORD count, EditValues values);
  // Process 6: the parameters in this order, each under its access level.
  static ProcessRequest WriteParamList(std::vector<int> numbers, EditValues values);
  // Process 7: the device file of this directory index.
  static ProcessRequest ReadFile(int fileIndex);
  // Process 4 from this point; in automatic mode on through the points that follow it.
  static ProcessRequest Kalibr(int firstPoint, BOOL automatic);
  // Process 11: the preset's hex text from its register on.
  static ProcessRequest WritePreset(WORD address, std::string hex);
};
