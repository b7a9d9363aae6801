#pragma once

#include "host/RecordingHost.h"

namespace testsupport {

// The game tests' host: the general recording host, kept under its old name.
using RecordingHost = host::RecordingHost;

}  // namespace testsupport
