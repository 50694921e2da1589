// DOS error codes, as INT 21h gives them in AX with the carry flag set.
#pragma once

#include <cstdint>

namespace machine::doserr {

inline constexpr std::uint16_t kInvalidFunction = 1;
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kPathNotFound = 3;
inline constexpr std::uint16_t kTooManyOpenFiles = 4;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kInvalidHandle = 6;
inline constexpr std::uint16_t kArenaTrashed = 7;
inline constexpr std::uint16_t kInsufficientMemory = 8;
inline constexpr std::uint16_t kInvalidBlock = 9;
inline constexpr std::uint16_t kInvalidFormat = 11;
inline constexpr std::uint16_t kInvalidAccess = 12;
inline constexpr std::uint16_t kInvalidData = 13;
inline constexpr std::uint16_t kWriteProtected = 19;
inline constexpr std::uint16_t kGeneralFailure = 31;
// A call whose critical error the INT 24h handler answered with Fail.
inline constexpr std::uint16_t kFailOnInt24 = 0x53;

}  // namespace machine::doserr
