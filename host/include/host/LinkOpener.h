#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// The address the desktop opens for the promoted link: $QUARTERTURN_LINK when set, otherwise
// kDefaultLinkAddress.
inline constexpr const char* kDefaultLinkAddress = "https://example.com/";
std::string linkAddressFromEnvironment();

// Why an address must not be handed to the desktop's opener, or empty when it may: only http://
// and https:// addresses with a host, in printable ASCII without spaces, and of sane length.
std::string linkAddressProblem(std::string_view address);

// The address with control and non-ASCII bytes written as \xNN, for log lines.
std::string printableAddress(std::string_view address);

// A host's promoted link checked when the host starts: one error line under `tag` when it will
// never be opened (each use refuses it again).
void warnOfUnusableLink(const char* tag, std::string_view address);

// Starts `command` (a program looked up on PATH, then its fixed arguments) with the address as
// its last argument, directly and without a shell, and reaps the child in the background.
// False, with a log line, when the address is refused or the program cannot be started.
bool openLink(const std::vector<std::string>& command, std::string_view address);

}  // namespace host
