// Little-endian 32-bit fields of the program's own binary files.
#pragma once

#include <cstdint>

// Writes the low 32 bits of V at P, least significant byte first.
inline void PutInt32(uint8_t* P, int64_t V) {
  const uint32_t u = static_cast<uint32_t>(V);
  P[0] = uint8_t(u);
  P[1] = uint8_t(u >> 8);
  P[2] = uint8_t(u >> 16);
  P[3] = uint8_t(u >> 24);
}

inline int32_t GetInt32(const uint8_t* P) {
  return static_cast<int32_t>(uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 |
                              uint32_t(P[3]) << 24);
}
