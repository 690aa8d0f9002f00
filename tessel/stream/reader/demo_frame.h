// One demo frame: command (compression bit cleared), tick and payload, and the frame format's
// constants (magic, header offsets, command range, compression flag).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessel::stream {

inline constexpr uint8_t kDemoMagic[8] = {'P', 'B', 'D', 'E', 'M', 'S', '2', 0};
inline constexpr size_t kDemoHeaderSize = 16;        // magic, file-info offset, spawn-groups offset
inline constexpr size_t kFileInfoOffsetPos = 8;
inline constexpr size_t kSpawnGroupsOffsetPos = 12;
inline constexpr uint32_t kCompressedFlag = 0x40;   // command-word bit: payload is raw Snappy
inline constexpr uint32_t kMaxDemoCommand = 19;    // the game's DEM_Max; known commands are 0..19

// The frame commands, under the game's names (EDemoCommands) and with its numbers; every
// layer names a command by these. The library acts on some and passes the others through.
inline constexpr uint32_t kDemStop = 0;
inline constexpr uint32_t kDemFileHeader = 1;
inline constexpr uint32_t kDemFileInfo = 2;
inline constexpr uint32_t kDemSyncTick = 3;
inline constexpr uint32_t kDemSendTables = 4;
inline constexpr uint32_t kDemClassInfo = 5;
inline constexpr uint32_t kDemStringTables = 6;
inline constexpr uint32_t kDemPacket = 7;
inline constexpr uint32_t kDemSignonPacket = 8;
inline constexpr uint32_t kDemConsoleCmd = 9;
inline constexpr uint32_t kDemCustomData = 10;
inline constexpr uint32_t kDemCustomDataCallbacks = 11;
inline constexpr uint32_t kDemUserCmd = 12;
inline constexpr uint32_t kDemFullPacket = 13;
inline constexpr uint32_t kDemSaveGame = 14;
inline constexpr uint32_t kDemSpawnGroups = 15;
inline constexpr uint32_t kDemAnimationData = 16;
inline constexpr uint32_t kDemAnimationHeader = 17;
inline constexpr uint32_t kDemRecovery = 18;

struct DemoFrame {
  uint32_t command = 0;          // 0..19, compression bit cleared
  uint32_t tick = 0;
  std::vector<uint8_t> payload;  // decompressed unless read raw
  bool compressed = false;       // the frame carried bit 0x40
};

}  // namespace tessel::stream
