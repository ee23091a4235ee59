#pragma once

// Where virtual adapters are found: the directory of the virtual-adapter bus
// and the names of the sockets in it.
//
// A virtual adapter is a listening Unix socket of type SOCK_SEQPACKET named
// "VVVV-PPPP-<label>.sock" (vendor and product ID, four lower-case hex digits
// each) in the adapter directory. Each message, both ways, is the 64 data
// bytes of one report, without the report-ID byte.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// $XDG_RUNTIME_DIR/pavlune/adapters, or /tmp/pavlune-<uid>/adapters when
// XDG_RUNTIME_DIR is unset or empty. Creates nothing.
std::filesystem::path DefaultAdapterDirectory();

// Creates every missing directory of `directory` with mode 0700. True when
// it then is a directory (not a symbolic link) of this user that nobody else
// may enter, as the bus's clients require; otherwise `error` says why.
bool PrepareAdapterDirectory(const std::filesystem::path& directory, std::string& error);

// A label is 1 to 64 of the characters A-Z, a-z, 0-9, '-', '_' and '.', not
// starting with '.' (names starting with a dot are the server's own
// unfinished sockets).
bool ValidAdapterLabel(std::string_view label);

// "VVVV-PPPP-<label>.sock".
std::string AdapterSocketName(std::uint16_t vendorId, std::uint16_t productId, std::string_view label);
