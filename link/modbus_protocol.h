#pragma once

// The Modbus master of the flow meter: builds RTU-form requests (the channel reframes them), has the
// owner send them and read the answer into m_Answer, and judges the answer. Register blocks are
// named by a pointer into a copy of the device image and the image's base, register r covering
// image bytes 2r and 2r + 1; register contents are copied in wire order (high byte first), the
// owner converts them to host order.

#include <atomic>
#include <string>
#include <vector>

#include "common/types.h"
#include "link/frame_protocols.h"

class CHeatMeter;

namespace ModbusFunction {
inline constexpr BYTE kReadHolding = 0x03;
inline constexpr BYTE kReadInput = 0x04;
inline constexpr BYTE kWriteMultiple = 0x10;
inline constexpr BYTE kReadFileRecord = 0x14;
inline constexpr BYTE kExceptionBit = 0x80;
}  // namespace ModbusFunction

// The longest requests the meter takes.
inline constexpr WORD kMaxReadRegisters = 125;
inline constexpr WORD kMaxWriteRegisters = 123;
// The value m_FirstErrorLatch takes from the first exception that is not quiet.
inline constexpr int kFirstErrorLatchSet = 16;

// The code of an exception answer and the message the program gives for it. The codes the program
// acts on are named.
struct ModbusExceptionCode {
  BYTE m_Code;
  const char* m_Text;

  static constexpr BYTE kIllegalDataAddress = 2;
  static constexpr BYTE kAccessDenied = 15;
  static constexpr BYTE kDateOutOfArchive = 132;
  static constexpr BYTE kNoDataForDate = 133;
};

// The standard codes 1 to 16 and the maker's 128 to 138; any other code is unhandled.
inline constexpr ModbusExceptionCode gModbusExceptionCodes[] = {
    {0, ""},
    {1, "Недопустимая функция ModBus!"},
    {2, "Недопустимый адрес в запросе!"},
    {3, "Недопустимые значения в поле данных запроса!"},
    {4, "Устройство не может выполнить операцию!"},
    {5, "Устройство уведомило о том, что запрос обработан, но выполнение займет длительное время!"},
    {6, "Запрос не может быть обработан сейчас, повторите запрос позднее!"},
    {7, "Устройство не может выполнить операцию (2)!"},
    {8, "Обнаружена ошибка четности при чтении памяти!"},
    {9, "Устройство не готово!"},
    {10, "При чтении запрошено больше регистров чем допустимо!"},
    {11, "Сделана попытка записи большего количества регистров, чем допустимо!"},
    {12, "Недопустимый начальный адрес!"},
    {13, "Недопустимый конечный адрес!"},
    {14, "Адрес доступен только для чтения!"},
    {15, "Доступ запрещен!"},
    {16, "ошибка при обработке запроса!"},
    {128, "Список внешних устройств не сконфигурирован!"},
    {129, "Операция не выполнена из-за истечения тайм-аута!"},
    {130, "Ошибка выполнения!"},
    {131, "Настройки физических каналов ИМ не являются актуальными!"},
    {132, "Указанная дата вне диапазона архива прибора!"},
    {133, "Нет данных за указанную дату!"},
    {134, "Ошибка чтения из флэши!"},
    {135, "Ошибка записи во флэш память!"},
    {136, "Дать следующий фрагмент данных!"},
    {137, "Повторить переданный фрагмент данных!"},
    {138, "Остановить процесс передачи!"},
};

// m_ArchiveStatus after an exception answer to an archive read.
namespace ArchiveStatus {
inline constexpr BYTE kNone = 0;
inline constexpr BYTE kDateOutOfArchive = 2;
inline constexpr BYTE kNoDataForDate = 3;
}  // namespace ArchiveStatus

// The message of an exception code, or the unhandled-code text with the code in it.
std::string gModbusExceptionText(BYTE code);

class CModbusProtocol {
 public:
  CModbusProtocol();
  virtual ~CModbusProtocol();
  CModbusProtocol(const CModbusProtocol&) = delete;
  CModbusProtocol& operator=(const CModbusProtocol&) = delete;

  void SetOwner(CHeatMeter* owner) { m_pOwner = owner; }

  void BuildReadRequest(BYTE address, WORD start, WORD quantity, BYTE function);
  void BuildWriteRequest(BYTE address, WORD start, WORD quantity, BYTE byteCount, const BYTE* data);
  // dst[0] receives the image byte at target; exactly byteCount bytes are written.
  BOOL ReadBlock(const BYTE* imageBase, const BYTE* target, WORD byteCount, BYTE* dst, BYTE attempts,
                 WORD timeoutS, BYTE function);
  // Whole registers only: an odd source offset or byte count is refused before anything is sent.
  BOOL WriteBlock(const BYTE* imageBase, const BYTE* source, WORD byteCount, BYTE attempts, WORD timeoutS);
  // dst holds length registers (2 x length bytes); no more is copied, whatever the meter claims.
  BOOL ReadFileRecord(WORD file, WORD record, WORD length, BYTE* dst, BYTE attempts, WORD timeoutS);
  // 1 good, 0 bad (after its message).
  int CheckAnswer();

  CHeatMeter* m_pOwner = nullptr;
  // Exception codes the owner expects for the operation in hand: logged, no box, not a first error.
  std::vector<BYTE> m_QuietCodes;
  BYTE m_LastCode = 0;
  BYTE m_Answer[MAX_FRAME] = {};
  WORD m_AnswerLen = 0;
  BYTE m_Request[MAX_FRAME] = {};
  WORD m_RequestLen = 0;
  BYTE m_ArchiveStatus = ArchiveStatus::kNone;
  // Written by the worker's answers and cleared by the window when the user clicks the
  // device-error indicator, so both threads touch it.
  std::atomic<int> m_FirstErrorLatch{0};

 private:
  BOOL exchange(BYTE attempts, WORD timeoutS);
  int judgeException();
  int judgeNormalAnswer();
  int refuseAnswer(const std::string& text);
  bool isQuiet(BYTE code) const;
  WORD answerTrailer() const;
};
