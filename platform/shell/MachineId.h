// Machine identifiers: the hardware addresses of the Ethernet adapters, read from the kernel's
// network device list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// Copies the hardware addresses of every Ethernet adapter one after the other into `out`, never
// more than `capacity` bytes (an adapter whose address does not fit whole is left out, and so are
// all after it). Returns the number of bytes copied, or -1 when the list cannot be read.
// `deviceRoot` is the folder of network devices ("" means the kernel's own).
int EthernetMacAddresses(std::uint8_t* out, std::size_t capacity, const std::string& deviceRoot = {});

}  // namespace plat
