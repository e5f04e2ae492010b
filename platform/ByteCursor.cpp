#include "platform/ByteCursor.h"

#include <string>

namespace platform {

TruncatedError::TruncatedError(size_t position, size_t needed, size_t available)
    : std::runtime_error("truncated data: " + std::to_string(needed) + " byte(s) needed at offset " +
                         std::to_string(position) + " of " + std::to_string(available)),
      m_position(position),
      m_needed(needed) {}

}  // namespace platform
