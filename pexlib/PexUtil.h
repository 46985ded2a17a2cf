// Small services of the library: paths, numbers, hex text, random bytes and ids, and the adapter
// addresses that make up the machine id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kPexPathDrive = 1;
constexpr int kPexPathFolder = 2;
constexpr int kPexPathName = 4;
constexpr int kPexPathExtension = 8;

// Writes the parts of `path` selected by `mask` (drive, folder with its trailing separator, name,
// extension with its dot) into result, in that order. 0 for a path of 260 characters or more.
int PexSplitPath(const std::string& path, int mask, std::string& result);
// The executable's folder, ending with a separator; returns 1.
int PexGetProgramFolder(std::string& result);
// True when an entry matches `path` (wildcards allowed) and it is a folder exactly when wantFolder.
bool PexPathExists(const std::string& path, int wantFolder);

int PexFloorLog2(int n);
std::uint32_t PexPow2(int n);  // 0 once the bit is shifted out (n >= 32)
void PexBytesToHex(const void* bytes, int count, std::string& text);

int PexRandomBytes(void* target, std::size_t count);
// Fills an empty id with 30 random lower-case hex digits and a terminating zero; an id that is not
// empty is left alone (0). `idSize` is the room at id, which must be at least 31.
constexpr std::size_t kPexRandomIdLength = 30;
int PexMakeRandomId(char* id, std::size_t idSize);

// IPv4 address of host:port: "" is the any-address, a dotted address is used as it is, a name is
// looked up (first address); 0 (errno EINVAL) when it cannot be resolved.
struct sockaddr_in;
int PexResolveAddress(const char* host, std::uint16_t port, sockaddr_in* address);
// Seconds the socket has been connected; -1 for an invalid or unconnected socket.
int PexGetConnectTime(int socket);
bool PexIsSocketConnected(int socket);

// Hardware addresses of the Ethernet adapters, one after the other, never more than `capacity`
// bytes; the number of bytes copied, or -1 when the list cannot be read.
int PexGetEthernetMacAddresses(std::uint8_t* target, std::size_t capacity);
