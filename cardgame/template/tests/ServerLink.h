// A card link against the stand-in game server in tests: the server's settings and the steps
// from an unconnected link to one inside the room.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cardgame/template/CardConnection.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "platform/msg/Queue.h"

// One room (id 3) of two tables, robots and the judge on a short delay, 30 s a turn.
inline void WriteServerIni(const std::string& path, const char* keyHex) {
  std::ofstream f(path);
  f << "[Server]\nPort=0\nLinkKey=" << keyHex
    << "\nRobotDelayMs=2\nJudgeDelayMs=2\nOfflineJudgeMs=3000\n[Rooms]\nCount=1\n[Room1]\nId=3\nTables=2\n"
       "[throwwait]\n3=30\n";
}

// Keys the link, connects it to the server on loopback, checks version 4.1 and enters the room;
// notifications go to this thread. Run it under ASSERT_NO_FATAL_FAILURE.
inline void EnterServerRoom(CCardConnection& link, CGameApp& app, const char* keyHex, int port) {
  std::vector<std::uint8_t> key;
  ASSERT_TRUE(ParseLinkKey(keyHex, key));
  link.SetLinkKey(key);
  link.SetNotifyThread(plat::EnsureThreadQueue());
  ASSERT_TRUE(link.InitCodec());
  int proxyFailed = 0;
  ASSERT_TRUE(link.ConnectServer("", "127.0.0.1", port, proxyFailed));
  app.SetVersion(4, 1);
  std::string text;
  int major = 0, minor = 0;
  ASSERT_EQ(link.CheckVersion(text, major, minor), 1) << text;
  ASSERT_EQ(link.EnterRoom(text), 1) << text;
}
