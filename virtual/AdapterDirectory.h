#pragma once

// Where virtual adapters are served: the folder of the virtual-adapter bus,
// by the rules of the bus's client side, with the reasons a server gives
// when it cannot use one.
//
// A virtual adapter is a listening Unix socket of type SOCK_SEQPACKET named
// "VVVV-PPPP-<label>.sock" (see VirtualAdapterName.h) in the adapter
// directory. Each message, both ways, is the 64 data bytes of one report,
// without the report-ID byte.

#include "platform/virtualbus/VirtualAdapterName.h"
#include "platform/virtualbus/VirtualBusDirectory.h"

#include <filesystem>
#include <string>

// Creates every missing directory of `directory` with mode 0700. True when
// it then is a directory (not a symbolic link) of this user that nobody else
// may enter, as the bus's clients require; otherwise `error` says why.
bool PrepareAdapterDirectory(const std::filesystem::path& directory, std::string& error);
