// Text fields of the fixed records.
#include "frame/app/FrameRecords.h"

#include "platform/core/Gbk.h"

void SetRecordText(std::uint8_t* field, std::size_t size, std::string_view text) {
  std::memset(field, 0, size);
  plat::CopyGbkField(reinterpret_cast<char*>(field), size, text);
}
